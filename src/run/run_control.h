// One run: everything it works with, made once at its start; the report that the fax steps
// print and check for a break through; its error state and every way it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/run_error.h"
#include "fax/header.h"
#include "fax/report.h"
#include "files/file_services.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/run_account.h"
#include "run/run_options.h"
#include "run/run_output.h"

namespace vestralo {

/// Thrown to end the run on a break or on the fatal path; the end-of-run sequence follows.
struct RunEnded {};

class RunControl final : public Report {
 public:
  RunControl(Platform& platform, const RunOptions& options)
      : platform_(platform),
        files_(platform, header::kSampledRange),
        console_(platform, options.json),
        account_(platform, console_, options),
        output_(platform, console_, &account_) {}

  void Print(std::string_view text, Ending ending) override {
    EndOnBreak();
    console_.PrintText(text, ending);
  }
  /// Prints the number's text and one blank as one item, on the same line, after the check.
  void PrintNumber(float number) {
    EndOnBreak();
    console_.PrintNumber(number);
  }
  FileServices& FilesOrBreak() override {
    EndOnBreak();
    return files_;
  }

  /// Registers the run's error report; the current error number becomes 0.
  void OnError();
  int ErrorNumber() const { return error_number_; }
  /// Takes the raised error into the error report, or, when no report can take it (none is
  /// registered, the report is running already, the run is ending, or the number marks an
  /// internal failure), takes the fatal path, which ends the run.
  void EnterErrorReport(const RunError& error);

  /// The break check made before every step: a pending break request ends the run with
  /// "*Break*" right after what stands on the line, and exit code 0. While breaks are held, a
  /// request waits.
  void EndOnBreak() override {
    if (shields_ <= 0 && platform_.TakeBreakRequest()) TakeBreak();
  }
  /// The steps are over: the run is to end with the exit code (its low 8 bits), and the current
  /// error number becomes 0; the caller returns to the end-of-run sequence. A pending break
  /// request is taken first, as before every step.
  void EndSteps(int code);

  /// With --keep-going, an error that a file or a directory met and that the run goes on past:
  /// it is said on standard error, and the first such error's number becomes the run's exit
  /// code, however the run ends.
  void KeepGoingPast(const RunError& error);

  /// The end of the run, whichever way it was reached: closes every channel, says the error
  /// that ended the run on standard error, writes the totals of the files found, asks for a key
  /// after a break or a fatal error on a terminal, writes out the console and says on standard
  /// error when the report was lost. Returns the exit code.
  int Finish();

  void ExplainFailure(std::string words) override { failure_words_ = std::move(words); }

  RunAccount& account() { return account_; }
  /// Where the words for standard error go.
  RunOutput& output() { return output_; }

 private:
  void HoldBreaks() override { ++shields_; }
  void ReleaseBreaks() override { --shields_; }
  /// Ends the run for the break request just taken.
  [[noreturn]] void TakeBreak();
  [[noreturn]] void FatalPath(const RunError& error);
  void WriteFatalMessage(const RunError& error);

  Platform& platform_;
  FileServices files_;
  Console console_;
  RunAccount account_;
  RunOutput output_;
  int error_number_ = 0;
  int first_kept_ = 0;  // the number of the first error that the run went on past
  bool handler_registered_ = false;
  bool in_handler_ = false;
  bool ending_ = false;
  int exit_code_ = 0;
  int shields_ = 0;
  std::optional<RunError> failure_;  // the first error that ended the run
  std::string failure_words_;
};

}  // namespace vestralo
