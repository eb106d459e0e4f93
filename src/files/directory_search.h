// The names of the ordinary files that match a pattern, one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/found_file.h"
#include "files/path_resolver.h"
#include "files/read_ahead.h"
#include "platform/platform.h"

namespace vestralo {

/// Only regular files with valid 8.3 names are found (never links, directories, devices,
/// FIFOs, sockets or dot-files), with a-z upper-cased, in ascending byte order; the directory's
/// entries are taken once, at `FirstName`. Each name found is the turn of its file, told to
/// `read_ahead` when there is one.
class DirectorySearch {
 public:
  DirectorySearch(Platform& platform, PathResolver& resolver, ReadAhead* read_ahead = nullptr)
      : platform_(platform), resolver_(resolver), read_ahead_(read_ahead) {}

  /// Starts a new search and returns its first match, or the empty text. A directory that does
  /// not exist yields no name and no error; `unlisted` tells of it. Raises 64 or 68 for a pattern
  /// that cannot be qualified, and the critical errors. What is returned stays valid until the
  /// next call.
  const FoundFile& FirstName(std::string_view pattern);
  /// The next match, or the empty text, which ends the search. Raises 5 when no search runs.
  const FoundFile& NextName();

  /// The directory that the last `FirstName` passed over because it could not be listed (it
  /// does not exist, say), and the errno; error 0 when there was none.
  struct Unlisted {
    std::string host_path;
    int error = 0;
  };
  const Unlisted& unlisted() const { return unlisted_; }
  /// The host directory that the last `FirstName` looked in.
  const std::string& host_directory() const { return host_directory_; }

 private:
  const FoundFile& Found();

  Platform& platform_;
  PathResolver& resolver_;
  ReadAhead* read_ahead_;
  bool active_ = false;
  std::string directory_;  // where the names were found, in the "\dir\dir" form
  std::vector<std::string> names_;
  std::size_t next_ = 0;
  FoundFile found_;  // the latest match, its storage kept for the next
  Unlisted unlisted_;
  std::string host_directory_;
};

}  // namespace vestralo
