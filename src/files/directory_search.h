// The names of the ordinary files that match a pattern, one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/found_file.h"
#include "files/path_resolver.h"
#include "platform/platform.h"

namespace vestralo {

/// Only regular files with valid 8.3 names are found (never links, directories, devices,
/// FIFOs, sockets or dot-files), with a-z upper-cased, in ascending byte order; the directory's
/// entries are taken once, at `FirstName`.
class DirectorySearch {
 public:
  DirectorySearch(Platform& platform, PathResolver& resolver)
      : platform_(platform), resolver_(resolver) {}

  /// Starts a new search and returns its first match, or the empty text. A directory that does
  /// not exist yields no name and no error; `unlisted` tells of it. Raises 64 or 68 for a pattern
  /// that cannot be qualified, and the critical errors.
  FoundFile FirstName(std::string_view pattern);
  /// The next match, or the empty text, which ends the search. Raises 5 when no search runs.
  FoundFile NextName();

  /// The directory that the last `FirstName` passed over because it could not be listed (it
  /// does not exist, say), and the errno; error 0 when there was none.
  struct Unlisted {
    std::string host_path;
    int error = 0;
  };
  const Unlisted& unlisted() const { return unlisted_; }

 private:
  FoundFile Found();

  Platform& platform_;
  PathResolver& resolver_;
  bool active_ = false;
  std::string directory_;  // where the names were found, in the "\dir\dir" form
  std::vector<std::string> names_;
  std::size_t next_ = 0;
  Unlisted unlisted_;
};

}  // namespace vestralo
