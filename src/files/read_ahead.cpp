#include "files/read_ahead.h"

#include <algorithm>

#include "base/run_error.h"

namespace vestralo {

void ReadAhead::Start(std::span<const std::string> names, const std::string& directory) {
  names_ = names;
  directory_ = &directory;
  turn_ = 0;
  advised_ = 0;
}

void ReadAhead::Turn(std::size_t turn) {
  turn_ = turn;
  advised_ = std::max(advised_, turn + 1);
  if (started_) AdviseBefore(turn + 1 + kDepth);
}

void ReadAhead::NoteWait() {
  if (started_) return;
  started_ = true;
  AdviseBefore(turn_ + 1 + kDepth);
}

void ReadAhead::AdviseBefore(std::size_t end) {
  end = std::min(end, names_.size());
  for (; advised_ < end; ++advised_) {
    // A name that cannot be qualified is not advised; its turn raises what it raises.
    try {
      QualifyName(names_[advised_], directory_, platform_.PathLimit(), qualified_);
    } catch (const RunError&) {
      continue;
    }
    resolver_.HostPath(qualified_.text, host_path_);
    platform_.AdviseWillNeed(host_path_, kLength);
  }
}

}  // namespace vestralo
