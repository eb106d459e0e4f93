// What a run or an undo says to the user: the report, or the records in its place, on standard
// output through the console, lines on standard error once what stands before them is out, and
// the end that both share.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run_account.h"

namespace vestralo {

class RunOutput {
 public:
  /// `progress` is the account whose progress line stands on standard error, none for an undo,
  /// which draws no progress line.
  RunOutput(Platform& platform, Console& console, RunAccount* progress)
      : platform_(platform), console_(console), progress_(progress) {}

  /// Writes the words on standard error, with the host path concerned where there is one, once
  /// the report printed so far is out and the progress line is rubbed out.
  void Tell(std::string_view path, std::string_view words);
  /// The last step however the run or the undo ends: the console is written out, and a report
  /// that could not be written is said on standard error. Returns whether it was written whole.
  bool End();

 private:
  Platform& platform_;
  Console& console_;
  RunAccount* progress_;
};

}  // namespace vestralo
