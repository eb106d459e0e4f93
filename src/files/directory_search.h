// The names of the ordinary files that match a pattern, one at a time, in one directory or in
// a whole tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/dos_name.h"
#include "files/drive_table.h"
#include "files/found_file.h"
#include "files/path_resolver.h"
#include "platform/platform.h"

namespace vestralo {

/// The names that a search with the pattern finds in the listing, in their order (see
/// `DirectorySearch`), and the entries that they stand for.
void FindMatches(const Listing& listing, const NamePattern& pattern,
                 std::vector<std::string>& names, std::vector<std::string>& host_names);

/// Only regular files with valid 8.3 names are found (never links, directories, devices,
/// FIFOs, sockets or dot-files), with a-z upper-cased, in ascending byte order; the directory is
/// opened and its entries are taken once, at `FirstName`, and its handle is held until the next
/// `FirstName` or the end of the search's life, so that every open of a file found is made in
/// the directory that was listed.
///
/// A recursive search walks the directories below the start as well, depth first, each before
/// the directories in it, in ascending byte order of their host names. Each is opened relative
/// to its parent's handle, never through a link, and held, with its parent's and theirs, while
/// its files and the directories below it are worked through: memory and handles grow with the
/// depth of the tree, not with its size.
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
  /// next call. The handles of the search before are released: nothing may still use them.
  /// `recursive` makes the directories below the start part of the search.
  const FoundFile& FirstName(std::string_view pattern, bool recursive = false);
  /// The next match in the directory, or the empty text. Raises 5 when no search runs.
  const FoundFile& NextName();
  /// In a recursive search whose directory's names are done: goes on to the next directory of
  /// the walk and returns true, or releases every handle and returns false when none is left.
  /// `NextName` then gives the directory's matches. A directory that cannot be listed has none,
  /// and `unlisted` tells of it; one whose listing fails with an error number raises it, with
  /// its host path, and the walk goes on past it at the next call. Handles that are closed
  /// here are the listing's before: nothing may still use them.
  bool EnterNextDirectory();

  /// The handles of the directories that the next `EnterNextDirectory` closes: those whose
  /// directories below have all been entered.
  void HandlesClosedNext(std::vector<int>& handles) const;

  /// What the last `FirstName` or `EnterNextDirectory` found, until the next.
  const SearchListing& listing() const { return listing_; }

  /// The directory that the last `FirstName` or `EnterNextDirectory` passed over because it
  /// could not be listed (it does not exist, say), and the host error; error 0 when there was
  /// none.
  struct Unlisted {
    std::string host_path;
    int error = 0;
  };
  const Unlisted& unlisted() const { return unlisted_; }

 private:
  /// A directory of the walk that is held: the start and those down to the current one.
  struct Level {
    int handle = -1;
    std::string directory;  // as SearchListing's
    std::string host_directory;
    std::string relative;
    std::vector<std::string> subdirectories;  // own names, in byte order
    std::size_t next = 0;                     // the first not entered yet
  };

  /// How many directories ahead of the walk a listing names.
  static constexpr std::size_t kAhead = 16;

  /// Takes the matches and, for a walk, the subdirectories out of the listing of the held
  /// directory that `listing_` describes, and names the directories that come after it.
  void TakeMatches(const Listing& listing);
  const FoundFile& Found();
  /// Closes every handle that is held and forgets what was found.
  void Release();

  Platform& platform_;
  DriveTable& drives_;
  PathResolver& resolver_;
  bool active_ = false;
  bool recursive_ = false;
  std::string last_;  // the pattern's last component, matched in every directory
  SearchListing listing_;
  std::vector<Level> levels_;  // the walk's held directories, the start first
  Listing walk_listing_;       // a walked directory's entries, kept for their storage
  std::size_t next_ = 0;
  std::uint64_t found_count_ = 0;  // files found in the run so far
  FoundFile found_;                // the latest match, its storage kept for the next
  Unlisted unlisted_;
};

}  // namespace vestralo
