#include "files/path_resolver.h"

#include <algorithm>
#include <numeric>

#include "base/ascii.h"

namespace vestralo {

namespace {

std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

std::string PathResolver::HostPath(std::string_view qualified) {
  qualified.remove_prefix(2);  // the drive: C: is the root
  std::string path = "/";
  for (std::size_t i = 0; i <= qualified.size();) {
    std::size_t end = qualified.find_first_of("\\/", i);
    if (end == std::string_view::npos) end = qualified.size();
    std::string_view component = qualified.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    // Only a name without lower-case letters can be another entry's upper-cased form.
    if (std::none_of(component.begin(), component.end(), IsLowerAscii)) {
      const Listing& listing = ListingOf(path);
      auto exact = std::lower_bound(
          listing.entries.begin(), listing.entries.end(), component,
          [](const DirEntry& entry, std::string_view name) { return entry.name < name; });
      if (exact == listing.entries.end() || exact->name != component) {
        auto upper = std::lower_bound(listing.order.begin(), listing.order.end(), component,
                                      [&listing](std::size_t index, std::string_view name) {
                                        return listing.upper[index] < name;
                                      });
        if (upper != listing.order.end() && listing.upper[*upper] == component) {
          path = Join(path, listing.entries[*upper].name);
          continue;
        }
      }
    }
    path = Join(path, component);
  }
  return path;
}

const Listing& PathResolver::Relist(const std::string& host_directory) {
  Listing& listing = listings_[host_directory];
  listing.error = platform_.ListDirectory(host_directory, listing.entries);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  listing.upper.clear();
  listing.upper.reserve(listing.entries.size());
  for (const DirEntry& entry : listing.entries) listing.upper.push_back(ToUpperAscii(entry.name));
  listing.order.resize(listing.entries.size());
  std::iota(listing.order.begin(), listing.order.end(), std::size_t{0});
  // Entries are in host byte order already, so a stable sort keeps the first host name of
  // each upper-cased name first.
  std::stable_sort(
      listing.order.begin(), listing.order.end(),
      [&listing](std::size_t a, std::size_t b) { return listing.upper[a] < listing.upper[b]; });
  return listing;
}

const Listing& PathResolver::ListingOf(const std::string& host_directory) {
  auto found = listings_.find(host_directory);
  if (found != listings_.end()) return found->second;
  return Relist(host_directory);
}

}  // namespace vestralo
