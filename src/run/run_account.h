// The account of a run: what became of each file found, as JSON Lines for a script, the totals
// at the end and the progress line on standard error for a person.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fax/classifier.h"
#include "fax/t4/coding_check.h"
#include "files/found_file.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/run_options.h"

namespace vestralo {

/// What became of one file found.
struct FileOutcome {
  enum class Action { None, Adopted, WouldAdopt, SkippedByAge };
  std::optional<Classification> classification;  // once its sampling is done
  std::optional<CodingCheck> verify;             // what --verify found of a 2-D coded file
  Action action = Action::None;
  int error = 0;  // the error number that its work met, 0 for none
};

class RunAccount {
 public:
  /// `--json` writes an object per file and the totals as JSON Lines to the console, which
  /// carries them in place of the report. `--summary` writes the totals on standard error even
  /// when it is no terminal. The progress line is drawn where standard error is a terminal
  /// that standard output, the report or the JSON Lines, does not go to.
  RunAccount(Platform& platform, Console& console, const RunOptions& options);

  /// The walk has entered another directory.
  void NoteDirectory() { ++directories_; }
  /// The file is done with: its object is written, it is counted, and the progress line is
  /// redrawn when it has stood for a tenth of a second.
  void Note(const FoundFile& file, const FileOutcome& outcome);
  /// Rubs the progress line out, so that another line of standard error stands alone.
  void EraseProgress();
  /// Writes the totals object and, where they are asked for, the totals line, once, after the
  /// last file of a run that found one.
  void WriteTotals();
  std::uint64_t found() const { return found_; }

 private:
  void DrawProgress(std::int64_t now);

  Platform& platform_;
  Console& console_;
  bool json_;
  bool dry_run_;
  bool totals_line_;  // the totals go to standard error
  bool progress_;     // the progress line is drawn
  bool totals_written_ = false;
  std::int64_t started_;
  std::int64_t drawn_at_ = 0;
  std::size_t drawn_length_ = 0;  // of the progress line that stands, 0 when none does
  std::uint64_t found_ = 0;
  std::uint64_t directories_ = 1;  // the start directory
  std::uint64_t checked_ = 0;
  std::uint64_t adopted_ = 0;
  std::uint64_t marked_ = 0;
  std::uint64_t not_coded_ = 0;
  std::uint64_t left_by_verify_ = 0;
  std::uint64_t skipped_by_age_ = 0;
  std::uint64_t errors_ = 0;
};

}  // namespace vestralo
