#include "files/directory_search.h"

#include "base/run_error.h"
#include "files/dos_name.h"
#include "files/host_error.h"
#include "files/qualify_name.h"

namespace vestralo {

const FoundFile& DirectorySearch::FirstName(std::string_view pattern) {
  active_ = false;
  names_.clear();
  // Nothing of the names before is advised from here on, even if this search fails.
  if (read_ahead_ != nullptr) read_ahead_->Start({}, directory_);
  next_ = 0;
  unlisted_ = {};
  int error;
  std::string working = platform_.WorkingDirectory(error);
  std::string current = DosDirectory(working);
  QualifiedName qualified =
      QualifyName(pattern, error == 0 ? &current : nullptr, platform_.PathLimit());

  std::size_t split = qualified.text.find_last_of("\\/");
  std::string directory = qualified.text.substr(0, split + 1);
  std::string last = qualified.text.substr(split + 1);
  if (last.empty()) last = "*.*";
  directory_ = directory.substr(2, directory.size() > 3 ? directory.size() - 3 : 1);

  host_directory_ = resolver_.HostPath(directory);
  const Listing& listing = resolver_.Relist(host_directory_);
  if (listing.error != 0) {
    if (std::optional<ErrorNumber> number = HostErrorNumber(listing.error, HostCall::List)) {
      RaiseError(*number, host_directory_);
    }
    unlisted_ = {host_directory_, listing.error};
    found_ = {};
    return found_;
  }
  NamePattern matcher(last);
  // Where several host names upper-case to the same name, the first in byte order stands for it.
  for (std::size_t i = 0; i < listing.order.size(); ++i) {
    std::size_t index = listing.order[i];
    if (i > 0 && listing.upper[listing.order[i - 1]] == listing.upper[index]) continue;
    const DirEntry& entry = listing.entries[index];
    if (entry.regular && IsShortName(entry.name) && matcher.Matches(listing.upper[index])) {
      names_.push_back(listing.upper[index]);
    }
  }
  found_.directory = directory_;
  if (read_ahead_ != nullptr) read_ahead_->Start(names_, directory_);
  return Found();
}

const FoundFile& DirectorySearch::NextName() {
  if (!active_) RaiseError(ErrorNumber::IllegalFunctionCall);
  return Found();
}

const FoundFile& DirectorySearch::Found() {
  active_ = next_ < names_.size();
  if (!active_) {
    names_.clear();
    if (read_ahead_ != nullptr) read_ahead_->Start({}, directory_);
    found_ = {};
    return found_;
  }
  if (read_ahead_ != nullptr) read_ahead_->Turn(next_);
  found_.name = names_[next_++];
  return found_;
}

}  // namespace vestralo
