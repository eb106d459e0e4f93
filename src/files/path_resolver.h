// Finding the host file that a qualified name stands for.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/drive_table.h"
#include "platform/platform.h"

namespace vestralo {

/// A host directory's entries, taken once, with the upper-cased form of each name.
struct Listing {
  int error = 0;                   // 0, or the host error that the listing failed with
  std::vector<DirEntry> entries;   // in byte order of the host names
  std::vector<std::string> upper;  // upper[i] is entries[i].name with a-z upper-cased
  std::vector<std::size_t> order;  // entry indexes by (upper-cased name, host name)
};

/// Sorts the listing's entries and makes its upper-cased names and their order.
void OrderListing(Listing& listing);

/// Maps qualified names to host paths: the drive is its root directory, and each component is the
/// entry of its directory whose name equals it byte for byte, else the first entry in byte order
/// whose upper-cased name equals it, else the component as it stands (so a missing file stays
/// missing). Listings are taken once per directory and kept for the run.
class PathResolver {
 public:
  PathResolver(Platform& platform, DriveTable& drives) : platform_(platform), drives_(drives) {}

  /// Raises as `DriveTable::Root` for the drive.
  std::string HostPath(std::string_view qualified);
  /// The same into `path`, which keeps its storage.
  void HostPath(std::string_view qualified, std::string& path);
  /// Lists the open directory (its handle) afresh and keeps the listing as that of the host
  /// directory, for later look-ups.
  const Listing& Relist(const std::string& host_directory, int handle);
  /// The same for a directory that is not open: it is opened for the listing only.
  const Listing& Relist(const std::string& host_directory);

 private:
  const Listing& ListingOf(const std::string& host_directory);
  /// Appends to the host path each component of `components`, found as above.
  void AppendResolved(std::string_view components, std::string& path);

  Platform& platform_;
  DriveTable& drives_;
  std::unordered_map<std::string, Listing> listings_;
  // The drive and directory part of the last name looked up and its host path, until a listing
  // changes.
  bool directory_known_ = false;
  std::string qualified_directory_;
  std::string host_directory_;
};

}  // namespace vestralo
