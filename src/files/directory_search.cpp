#include "files/directory_search.h"

#include <utility>

#include "base/run_error.h"
#include "files/dos_name.h"

namespace vestralo {

DirectorySearch::~DirectorySearch() { Release(); }

void DirectorySearch::Release() {
  if (listing_.handle >= 0) platform_.Close(listing_.handle);
  listing_.handle = -1;
  listing_.names.clear();
  listing_.host_names.clear();
}

const FoundFile& DirectorySearch::FirstName(std::string_view pattern) {
  active_ = false;
  Release();
  next_ = 0;
  unlisted_ = {};
  found_ = {};
  QualifiedName qualified = drives_.Qualify(pattern);

  std::size_t split = qualified.text.find_last_of("\\/");
  std::string directory = qualified.text.substr(0, split + 1);
  std::string last = qualified.text.substr(split + 1);
  if (last.empty()) last = "*.*";
  listing_.directory = directory.substr(2, directory.size() > 3 ? directory.size() - 3 : 1);
  listing_.host_directory = resolver_.HostPath(directory);

  const std::string& host_directory = listing_.host_directory;
  int listing_error = platform_.OpenDirectory(host_directory, listing_.handle);
  if (listing_error != 0) listing_.handle = -1;
  const Listing* listing = nullptr;
  if (listing_error == 0) {
    listing = &resolver_.Relist(host_directory, listing_.handle);
    listing_error = listing->error;
  }
  if (listing_error != 0) {
    std::string path = host_directory;
    Release();
    if (std::optional<ErrorNumber> number =
            platform_.ErrorNumberOf(listing_error, HostCall::List)) {
      RaiseError(*number, std::move(path));
    }
    unlisted_ = {std::move(path), listing_error};
    return found_;
  }
  NamePattern matcher(last);
  // Where several host names upper-case to the same name, the first in byte order stands for it.
  const std::vector<std::string>& upper = listing->upper;
  for (std::size_t i = 0; i < listing->order.size(); ++i) {
    std::size_t index = listing->order[i];
    if (i > 0 && upper[listing->order[i - 1]] == upper[index]) continue;
    const DirEntry& entry = listing->entries[index];
    if (entry.regular && IsShortName(entry.name) && matcher.Matches(upper[index])) {
      listing_.names.push_back(upper[index]);
      listing_.host_names.push_back(entry.host_name());
    }
  }
  found_.directory = listing_.directory;
  found_.directory_handle = listing_.handle;
  return Found();
}

const FoundFile& DirectorySearch::NextName() {
  if (!active_) RaiseError(ErrorNumber::IllegalFunctionCall);
  return Found();
}

const FoundFile& DirectorySearch::Found() {
  active_ = next_ < listing_.names.size();
  if (!active_) {
    found_ = {};
    return found_;
  }
  found_.name = listing_.names[next_];
  found_.host_name = listing_.host_names[next_];
  found_.number = ++found_count_;
  // The host path of the file, worked out here, once.
  found_.host_path.clear();
  if (QualifiedNameFits(listing_.directory, found_.name, platform_.PathLimit())) {
    found_.host_path = listing_.host_directory;
    if (found_.host_path.back() != '/') found_.host_path += '/';
    found_.host_path += found_.host_name;
  }
  ++next_;
  return found_;
}

}  // namespace vestralo
