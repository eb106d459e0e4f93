// Everything one run works with, made once at its start, and the report that the fax steps
// print and check for a break through.
#pragma once

#include "fax/header.h"
#include "fax/report.h"
#include "files/file_services.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/run_account.h"
#include "run/run_control.h"
#include "run/run_options.h"

namespace vestralo {

class RunContext final : public Report {
 public:
  RunContext(Platform& host, const RunOptions& options)
      : files_(host, header::kSampledRange),
        console_(host, options.json),
        account_(host, console_, options),
        control_(host, console_, files_.channels, account_) {}

  void Print(std::string_view text, Ending ending) override {
    control_.EndOnBreak();
    console_.PrintText(text, ending);
  }
  /// Prints the number's text and one blank as one item, on the same line, after the check.
  void PrintNumber(float number) {
    control_.EndOnBreak();
    console_.PrintNumber(number);
  }
  FileServices& FilesOrBreak() override {
    control_.EndOnBreak();
    return files_;
  }
  void EndOnBreak() override { control_.EndOnBreak(); }
  void ExplainFailure(std::string words) override { control_.ExplainFailure(std::move(words)); }

  RunControl& control() { return control_; }
  RunAccount& account() { return account_; }

 private:
  void HoldBreaks() override { control_.HoldBreaks(); }
  void ReleaseBreaks() override { control_.ReleaseBreaks(); }

  FileServices files_;
  Console console_;
  RunAccount account_;
  RunControl control_;
};

}  // namespace vestralo
