#include "files/read_ahead.h"

#include <algorithm>
#include <exception>

#include "base/run_error.h"

namespace vestralo {

void ReadAhead::Start(std::span<const std::string> names, const std::string& directory) {
  first_ += names_.size();
  names_ = names;
  directory_ = &directory;
  turn_ = 0;
  advised_ = 0;
}

void ReadAhead::Turn(std::size_t turn) {
  turn_ = turn;
  advised_ = std::max(advised_, turn + 1);
  if (!helper_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    std::size_t file = first_ + turn;
    completed_.wait(lock, [&] { return done_ == made_ || requests_[done_ % kDepth].file > file; });
  }
  AdviseBefore(turn + 1 + kDepth);
}

void ReadAhead::NoteWait() {
  if (started_) return;
  started_ = true;
  if (platform_.SpareHandles() < kSpareHandles) return;
  try {
    // Reserved here, so that the helper's first copy allocates nothing while files take turns.
    advising_.reserve(platform_.PathLimit() + 1);
    helper_ = std::jthread([this](const std::stop_token& stop) { AdviseRequests(stop); });
  } catch (const std::exception&) {
    return;  // the run reads as it would without read-ahead
  }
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
    std::lock_guard lock(mutex_);
    Request& request = requests_[made_ % kDepth];
    request.file = first_ + advised_;
    request.host_path = host_path_;
    ++made_;
    requested_.notify_one();
  }
}

void ReadAhead::AdviseRequests(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (requested_.wait(lock, stop, [this] { return done_ < made_; })) {
    advising_ = requests_[done_ % kDepth].host_path;
    lock.unlock();
    platform_.AdviseWillNeed(advising_, length_);
    lock.lock();
    ++done_;
    completed_.notify_one();
  }
}

}  // namespace vestralo
