/*
 * Walks a qualified name down from its drive's root, swapping each component for the directory
 * entry it stands for. Listings are cached by host path, failed ones included, and stay as they
 * were taken until `Relist` replaces them. On top of that, the last directory resolved is
 * remembered, and any relisting forgets it.
 */
#include "files/path_resolver.h"

#include <algorithm>
#include <numeric>

#include "base/ascii.h"

namespace vestralo {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Adds no second "/" after a path that ends with one, as the root "/" does.
void Join(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

}  // namespace

std::string PathResolver::HostPath(std::string_view qualified) {
  std::string path;
  HostPath(qualified, path);
  return path;
}

void PathResolver::HostPath(std::string_view qualified, std::string& path) {
  // The files of one directory come one after another: its part of the path is found once.
  auto last = std::find_if(qualified.rbegin(), qualified.rend(), IsSeparator);
  // The directory part runs through the last separator: "C:\FAX\A.TXT" gives "C:\FAX\", 7
  // characters. Without a separator the count is 0 and the 2 keeps the drive, which `substr(2)`
  // below relies on.
  std::string_view directory = qualified.substr(
      0, std::max<std::size_t>(2, static_cast<std::size_t>(qualified.rend() - last)));
  if (!directory_known_ || directory != qualified_directory_) {
    host_directory_.assign(drives_.Root(qualified));
    AppendResolved(directory.substr(2), host_directory_);
    qualified_directory_.assign(directory);
    // Set last, because `AppendResolved` may take a new listing, and `Relist` clears the flag.
    directory_known_ = true;
  }
  path.assign(host_directory_);
  AppendResolved(qualified.substr(directory.size()), path);
}

void PathResolver::AppendResolved(std::string_view components, std::string& path) {
  // Leading, trailing and doubled separators only yield empty components, which are skipped:
  // "\FAX\" splits into "", "FAX" and "".
  for (std::size_t i = 0; i <= components.size();) {
    auto end =
        static_cast<std::size_t>(std::find_if(components.begin() + static_cast<std::ptrdiff_t>(i),
                                              components.end(), IsSeparator) -
                                 components.begin());
    std::string_view component = components.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    // Only a name without lower-case letters can be another entry's upper-cased form.
    if (std::none_of(component.begin(), component.end(), IsLowerAscii)) {
      const Listing& listing = ListingOf(path);
      // The binary search relies on the entries being sorted by name, as `OrderListing` leaves
      // them.
      auto exact = std::lower_bound(
          listing.entries.begin(), listing.entries.end(), component,
          [](const DirEntry& entry, std::string_view name) { return entry.name < name; });
      if (exact != listing.entries.end() && exact->name == component) {
        Join(path, exact->host_name());
        continue;
      }
      // Takes the first of several spellings: with entries "Fax" and "fax", "FAX" finds "Fax",
      // since "F" sorts before "f".
      auto upper = std::lower_bound(listing.order.begin(), listing.order.end(), component,
                                    [&listing](std::size_t index, std::string_view name) {
                                      return listing.upper[index] < name;
                                    });
      if (upper != listing.order.end() && listing.upper[*upper] == component) {
        Join(path, listing.entries[*upper].host_name());
        continue;
      }
    }
    // Nothing matched, or the name has lower-case letters and no listing was consulted.
    Join(path, component);
  }
}

// The handle stays open and remains the caller's. The cached listing is overwritten in place, so a
// reference handed out earlier for this directory shows the new entries.
const Listing& PathResolver::Relist(const std::string& host_directory, int handle) {
  Listing& listing = listings_[host_directory];
  directory_known_ = false;  // a directory found before may now be another entry
  listing.error = platform_.ListDirectory(handle, listing.entries);
  OrderListing(listing);
  return listing;
}

const Listing& PathResolver::Relist(const std::string& host_directory) {
  int handle;
  if (int error = platform_.OpenDirectory(host_directory, handle)) {
    Listing& listing = listings_[host_directory];
    directory_known_ = false;
    listing.error = error;
    listing.entries.clear();
    // Empties the upper-cased names and the order too; left over from an earlier listing, their
    // indexes would point into the cleared entries.
    OrderListing(listing);
    return listing;
  }
  const Listing& listing = Relist(host_directory, handle);
  platform_.Close(handle);
  return listing;
}

// Works on its argument alone, so the read-ahead's helper can use it for a listing of its own.
// Entries "B" and "a" get the upper-cased names "B" and "A" and the order 1, 0.
void OrderListing(Listing& listing) {
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  listing.upper.clear();
  listing.upper.reserve(listing.entries.size());
  for (const DirEntry& entry : listing.entries) listing.upper.push_back(ToUpperAscii(entry.name));
  listing.order.resize(listing.entries.size());
  std::iota(listing.order.begin(), listing.order.end(), std::size_t{0});
  // Entries are in host byte order already, so a stable sort keeps the first host name of
  // each upper-cased name first; names that are upper case already are in order as they stand.
  auto by_upper = [&listing](std::size_t a, std::size_t b) {
    return listing.upper[a] < listing.upper[b];
  };
  if (!std::is_sorted(listing.order.begin(), listing.order.end(), by_upper)) {
    std::stable_sort(listing.order.begin(), listing.order.end(), by_upper);
  }
}

// A cached failure counts as found, so a directory that could not be opened is not tried again
// here.
const Listing& PathResolver::ListingOf(const std::string& host_directory) {
  auto found = listings_.find(host_directory);
  if (found != listings_.end()) return found->second;
  return Relist(host_directory);
}

}  // namespace vestralo
