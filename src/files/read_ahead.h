// Asking the host ahead of time for the files that the run will come to, once it is seen that
// the files are not in memory: a cold directory is then read with many requests in flight
// instead of one file at a time.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "files/found_file.h"
#include "files/path_resolver.h"
#include "platform/platform.h"

namespace vestralo {

/// Only advice is given: no file is opened for writing, locked or read ahead, and no handle is
/// held past its advice, so the open at a file's turn meets what stands there then, exactly as
/// without it. Files are advised in the directory that the search holds open, as they are
/// opened at their turn; in a walk, the first files of the directories that come next are
/// advised too, before the walk enters them: each such directory is opened relative to a
/// directory that the walk holds, listed, and its names that the search will find are advised.
/// Each file is advised at most once, always before its turn, and only names that the search
/// found are advised. While the files read show no wait, nothing is advised at all.
///
/// The run loop drives it: it says which file's turn it is and that a read had to wait. The
/// advice is given by a helper thread, so that the host's work of starting the reads is done
/// beside the run instead of in it; a file's turn waits for the advice of the files up to it,
/// so every file named is advised before its turn. The helper makes its calls of the platform
/// beside the run's: the advice, and for a directory ahead its open, listing and close. (A
/// host whose reads never tell of a wait, as Windows', never starts it.)
class ReadAhead {
 public:
  /// How many files ahead of the turn are advised.
  static constexpr std::size_t kDepth = 32;
  /// The helper's handle, open while it advises, must never be the one that makes an open of
  /// the run fail: with fewer handles to spare than this at the start, nothing is advised. The
  /// run itself holds a few at most.
  static constexpr std::size_t kSpareHandles = 16;
  /// How many directories ahead of the walk are asked for and not entered yet, at most.
  static constexpr std::size_t kAheadDirectories = 16;

  /// Each file is advised from its start for `length` bytes: what the run reads of it.
  ReadAhead(Platform& platform, std::int64_t length) : platform_(platform), length_(length) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// A search found these files; the listing must stay as it is while the run works through
  /// them, until the next `Start`. Once files have been advised, those of every later listing
  /// are advised from its first turn on: the advice runs on from directory to directory.
  void Start(const SearchListing& listing);
  /// The directory handles are about to be closed: waits until no advice goes through them.
  void Release(const std::vector<int>& handles);
  /// The run has come to the turn of the listing's file `turn`: the file kDepth ahead is
  /// advised.
  void Turn(std::size_t turn);
  /// A read of the current file had to wait for the device: from now on the files ahead are
  /// advised, the next kDepth of them at once. Without a helper thread, or with few handles
  /// to spare, nothing is.
  void NoteWait();
  /// Whether the files ahead are being advised.
  bool started() const { return started_; }

 private:
  /// A file to advise, the entry `host_name` of the open directory; or, with `whole`, the
  /// directory that is that entry, whose first kDepth names are advised.
  struct Request {
    int directory = -1;
    std::string host_name;
    bool whole = false;
  };
  /// A directory ahead that was asked for, and the count of requests made up to its own.
  struct AskedAhead {
    SearchListing::Ahead where;
    std::size_t through = 0;
  };

  void AdviseBefore(std::size_t end);
  /// Asks for the directories ahead of the listing that are not asked for yet.
  void AdviseAhead();
  /// Puts the request in the next place, once there is one; returns the count of requests made
  /// up to it.
  std::size_t Ask(int directory, const std::string& name, bool whole);
  /// The helper's advice of the first names of the directory of the request.
  void AdviseDirectory(int parent, const std::string& name);
  /// The helper thread: advises the requests in their order until it is asked to stop.
  void AdviseRequests(const std::stop_token& stop);

  Platform& platform_;
  std::int64_t length_;
  const SearchListing* listing_ = nullptr;
  std::size_t names_ = 0;  // how many names the listing holds
  std::size_t turn_ = 0;
  std::size_t advised_ = 0;  // names below this index were requested or had their turn
  bool started_ = false;
  // The first `ahead_names_` names of the listing were advised with its directory's request,
  // the `ahead_through_`-th of the run.
  std::size_t ahead_names_ = 0;
  std::size_t ahead_through_ = 0;
  // For the listing's names from the turn on, the count of requests made up to the name's own,
  // by index modulo kSlots; 0 for a name not asked for.
  static constexpr std::size_t kSlots = kDepth + 1;
  std::array<std::size_t, kSlots> through_ = {};
  // The directories ahead that were asked for and not entered yet.
  std::vector<AskedAhead> asked_ahead_;

  // Shared with the helper, under the mutex. Requests are numbered in the order made; request
  // n lives in requests_[n % kRequests], and no more than kRequests are ever outstanding.
  static constexpr std::size_t kRequests = kDepth + kAheadDirectories;
  std::mutex mutex_;
  std::condition_variable_any requested_;  // a request was made
  std::condition_variable completed_;      // a request was advised
  std::array<Request, kRequests> requests_;
  std::size_t made_ = 0;  // requests made
  std::size_t done_ = 0;  // requests advised
  std::string advising_;  // the helper's copy of the entry it advises
  std::string pattern_;   // the file pattern of the walk, for the helper's matches
  // The helper's own: a directory ahead's listing and its matches, kept for their storage.
  Listing ahead_listing_;
  std::vector<std::string> ahead_matches_;
  std::vector<std::string> ahead_host_names_;
  std::jthread helper_;  // last, so that it stops before the rest goes
};

}  // namespace vestralo
