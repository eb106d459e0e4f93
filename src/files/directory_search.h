// The names of the ordinary files that match a pattern, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/drive_table.h"
#include "files/found_file.h"
#include "files/path_resolver.h"
#include "platform/platform.h"

namespace vestralo {

/// Only regular files with valid 8.3 names are found (never links, directories, devices,
/// FIFOs, sockets or dot-files), with a-z upper-cased, in ascending byte order; the directory is
/// opened and its entries are taken once, at `FirstName`, and its handle is held until the next
/// `FirstName` or the end of the search's life, so that every open of a file found is made in
/// the directory that was listed.
class DirectorySearch {
 public:
  DirectorySearch(Platform& platform, DriveTable& drives, PathResolver& resolver)
      : platform_(platform), drives_(drives), resolver_(resolver) {}
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  /// Starts a new search and returns its first match, or the empty text. A directory that does
  /// not exist yields no name and no error; `unlisted` tells of it. Raises 64 or 68 for a pattern
  /// that cannot be qualified, and the critical errors. What is returned stays valid until the
  /// next call. The handle of the search before is released: nothing may still use it.
  const FoundFile& FirstName(std::string_view pattern);
  /// The next match, or the empty text, which ends the search. Raises 5 when no search runs.
  const FoundFile& NextName();

  /// What the last `FirstName` found, until the next.
  const SearchListing& listing() const { return listing_; }

  /// The directory that the last `FirstName` passed over because it could not be listed (it
  /// does not exist, say), and the host error; error 0 when there was none.
  struct Unlisted {
    std::string host_path;
    int error = 0;
  };
  const Unlisted& unlisted() const { return unlisted_; }

 private:
  const FoundFile& Found();
  /// Closes the directory's handle, if one is held, and forgets what was found there.
  void Release();

  Platform& platform_;
  DriveTable& drives_;
  PathResolver& resolver_;
  bool active_ = false;
  SearchListing listing_;
  std::size_t next_ = 0;
  std::uint64_t found_count_ = 0;  // files found in the run so far
  FoundFile found_;                // the latest match, its storage kept for the next
  Unlisted unlisted_;
};

}  // namespace vestralo
