// A file that the directory search found, and the files of one search, as the parts that work
// on them name them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestralo {

/// Every open of a found file is made relative to the handle of the directory that the search
/// listed, by the entry's own name, so that no link or renamed directory on the way can put
/// another file in its place.
struct FoundFile {
  std::string name;           // the 8.3 name, as the report prints it
  std::string directory;      // where the search found it, in the "\dir\dir" form
  int directory_handle = -1;  // the search's handle of that directory
  std::string host_name;      // the directory entry that the name stands for
  /// The directory's host path and the entry's name, for messages and the journal: worked out
  /// once, by the search; empty when it cannot be (see `QualifiedNameFits`), which each part
  /// that needs it handles in its own way.
  std::string host_path;
  std::uint64_t number = 0;  // which file of the run it is, counted from 1
};

/// What one search found: the names, in order, and the entries they stand for, in the
/// directory that the search holds open until the next search.
struct SearchListing {
  std::string directory;  // in the "\dir\dir" form
  std::string host_directory;
  int handle = -1;
  /// Below the start of a recursive search, the host names of the directories from the start
  /// down to this one, each followed by "\"; empty in the start directory.
  std::string relative;
  /// In a recursive search, the held directory that this one was entered from and the entry
  /// that it is there; -1 for the start directory.
  int parent = -1;
  std::string name;
  /// The pattern that the names were found with, the last component of the one typed.
  std::string pattern;
  /// In a recursive search, the first of the directories that the walk enters after this one,
  /// as far as it can tell without entering them: each the entry `name` of the held directory
  /// `directory`, in the order of the walk.
  struct Ahead {
    int directory = -1;
    std::string name;
  };
  std::vector<Ahead> ahead;
  std::vector<std::string> names;       // 8.3 names, upper-cased
  std::vector<std::string> host_names;  // host_names[i] is the entry that names[i] stands for
};

/// Whether the name, qualified in the directory ("C:", the directory, "\" and the name), fits
/// the host's path limit: only then can its host path be worked out. A name that does not fit
/// is a bad file name (64) to whatever must open it.
bool QualifiedNameFits(std::string_view directory, std::string_view name, std::size_t limit);

}  // namespace vestralo
