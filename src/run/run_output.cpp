#include "run/run_output.h"

#include <string>

#include "run/user_message.h"

namespace vestralo {

void RunOutput::Tell(std::string_view path, std::string_view words) {
  // The report comes first where both go to one terminal, and the line stands alone.
  if (progress_ != nullptr) progress_->EraseProgress();
  console_.Flush();
  platform_.WriteStderr(UserMessage(path, words));
}

bool RunOutput::End() {
  if (progress_ != nullptr) progress_->EraseProgress();
  console_.Flush();
  int lost = console_.lost_error();
  if (lost != 0) {
    Tell({}, "the report could not be written to standard output: " + platform_.ErrorWords(lost));
  }
  return lost == 0;
}

}  // namespace vestralo
