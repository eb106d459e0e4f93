#include "files/read_ahead.h"

#include <algorithm>
#include <exception>

#include "files/directory_search.h"

namespace vestralo {

void ReadAhead::Start(const SearchListing& listing) {
  listing_ = &listing;
  names_ = listing.names.size();
  turn_ = 0;
  advised_ = 0;
  ahead_names_ = 0;
  // A directory advised ahead of the walk has its first names advised already. (One that the
  // walk could not enter stays among those asked for, which only advises less ahead.)
  auto entered =
      std::find_if(asked_ahead_.begin(), asked_ahead_.end(), [&](const AskedAhead& asked) {
        return asked.where.directory == listing.parent && asked.where.name == listing.name;
      });
  if (entered != asked_ahead_.end()) {
    ahead_names_ = std::min(kDepth, names_);
    ahead_through_ = entered->through;
    advised_ = ahead_names_;
    asked_ahead_.erase(entered);
  }
  // Advice that has begun goes on in the new listing from its first file.
  if (helper_.joinable()) AdviseBefore(kDepth);
}

void ReadAhead::Release(const std::vector<int>& handles) {
  std::unique_lock lock(mutex_);
  std::size_t through = done_;
  for (std::size_t n = done_; n < made_; ++n) {
    if (std::find(handles.begin(), handles.end(), requests_[n % kRequests].directory) !=
        handles.end()) {
      through = n + 1;
    }
  }
  completed_.wait(lock, [&] { return done_ >= through; });
}

void ReadAhead::Turn(std::size_t turn) {
  std::size_t through = turn < ahead_names_ ? ahead_through_
                        : turn < advised_   ? through_[turn % kSlots]
                                            : 0;
  turn_ = turn;
  advised_ = std::max(advised_, turn + 1);
  if (!helper_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    completed_.wait(lock, [&] { return done_ >= through; });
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
  bool past_the_names = end > names_;
  end = std::min(end, names_);
  for (; advised_ < end; ++advised_) {
    through_[advised_ % kSlots] = 0;
    // A name whose host path cannot be worked out is not advised; its turn raises what it
    // raises.
    if (!QualifiedNameFits(listing_->directory, listing_->names[advised_], platform_.PathLimit())) {
      continue;
    }
    through_[advised_ % kSlots] = Ask(listing_->handle, listing_->host_names[advised_], false);
  }
  // The depth reaches past this directory's names, all of which are asked for now: into the
  // directories that come next.
  if (past_the_names) AdviseAhead();
}

void ReadAhead::AdviseAhead() {
  for (const SearchListing::Ahead& ahead : listing_->ahead) {
    if (std::any_of(asked_ahead_.begin(), asked_ahead_.end(), [&](const AskedAhead& asked) {
          return asked.where.directory == ahead.directory && asked.where.name == ahead.name;
        })) {
      continue;
    }
    if (asked_ahead_.size() == kAheadDirectories) return;
    if (pattern_ != listing_->pattern) {
      std::lock_guard lock(mutex_);
      pattern_ = listing_->pattern;
    }
    asked_ahead_.push_back({ahead, Ask(ahead.directory, ahead.name, true)});
  }
}

std::size_t ReadAhead::Ask(int directory, const std::string& name, bool whole) {
  std::unique_lock lock(mutex_);
  completed_.wait(lock, [this] { return made_ - done_ < kRequests; });
  Request& request = requests_[made_ % kRequests];
  request.directory = directory;
  request.host_name = name;
  request.whole = whole;
  ++made_;
  requested_.notify_one();
  return made_;
}

void ReadAhead::AdviseDirectory(int parent, const std::string& name) {
  int directory = -1;
  if (platform_.OpenSubdirectory(parent, name, directory) != 0) return;
  if (platform_.ListDirectory(directory, ahead_listing_.entries) == 0) {
    OrderListing(ahead_listing_);
    FindMatches(ahead_listing_, NamePattern(pattern_), ahead_matches_, ahead_host_names_);
    for (std::size_t i = 0; i < std::min(kDepth, ahead_host_names_.size()); ++i) {
      platform_.AdviseWillNeed(directory, ahead_host_names_[i], length_);
    }
  }
  platform_.Close(directory);
}

void ReadAhead::AdviseRequests(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (requested_.wait(lock, stop, [this] { return done_ < made_; })) {
    const Request& request = requests_[done_ % kRequests];
    int directory = request.directory;
    bool whole = request.whole;
    advising_ = request.host_name;
    lock.unlock();
    if (whole) {
      AdviseDirectory(directory, advising_);
    } else {
      platform_.AdviseWillNeed(directory, advising_, length_);
    }
    lock.lock();
    ++done_;
    completed_.notify_one();
  }
}

}  // namespace vestralo
