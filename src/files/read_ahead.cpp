#include "files/read_ahead.h"

#include <algorithm>
#include <exception>

namespace vestralo {

void ReadAhead::Leave() {
  {
    std::unique_lock lock(mutex_);
    completed_.wait(lock, [this] { return done_ == made_; });
  }
  listing_ = nullptr;
}

void ReadAhead::Start(const SearchListing& listing) {
  Leave();
  first_ += names_;
  listing_ = &listing;
  names_ = listing.names.size();
  turn_ = 0;
  advised_ = 0;
  // Advice that has begun goes on in the new listing from its first file.
  if (helper_.joinable()) AdviseBefore(kDepth);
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
  if (listing_ == nullptr) return;
  end = std::min(end, names_);
  for (; advised_ < end; ++advised_) {
    // A name whose host path cannot be worked out is not advised; its turn raises what it
    // raises.
    if (!QualifiedNameFits(listing_->directory, listing_->names[advised_], platform_.PathLimit())) {
      continue;
    }
    std::lock_guard lock(mutex_);
    Request& request = requests_[made_ % kDepth];
    request.file = first_ + advised_;
    request.directory = listing_->handle;
    request.host_name = listing_->host_names[advised_];
    ++made_;
    requested_.notify_one();
  }
}

void ReadAhead::AdviseRequests(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (requested_.wait(lock, stop, [this] { return done_ < made_; })) {
    const Request& request = requests_[done_ % kDepth];
    int directory = request.directory;
    advising_ = request.host_name;
    lock.unlock();
    platform_.AdviseWillNeed(directory, advising_, length_);
    lock.lock();
    ++done_;
    completed_.notify_one();
  }
}

}  // namespace vestralo
