/*
 * Finds the files that match a pattern in one directory or down a tree and hands them out one by
 * one. A listing is reduced to its matches at once; later calls step through them, and a walk then
 * goes on with the next directory. During a walk levels_ is the stack of held directories, from
 * the start down to the current one, and owns their handles, while listing_ and found_ describe
 * the current directory and file.
 */
#include "files/directory_search.h"

#include <algorithm>
#include <utility>

#include "base/run_error.h"

namespace vestralo {

namespace {

// The name joined to the directory's path, with the separator between them unless the path ends
// with one already (a root).
std::string Joined(const std::string& path, char separator, std::string_view name) {
  std::string joined = path;
  if (joined.empty() || joined.back() != separator) joined += separator;
  joined += name;
  return joined;
}

}  // namespace

DirectorySearch::~DirectorySearch() { Release(); }

void DirectorySearch::Release() {
  // During a walk the listing's handle is also that of a level, so it is closed by itself only
  // when there are no levels; otherwise it would be closed twice.
  if (levels_.empty() && listing_.handle >= 0) platform_.Close(listing_.handle);
  for (const Level& level : levels_) platform_.Close(level.handle);
  levels_.clear();
  listing_.handle = -1;
  listing_.names.clear();
  listing_.host_names.clear();
}

const FoundFile& DirectorySearch::FirstName(std::string_view pattern, bool recursive) {
  active_ = false;
  Release();
  next_ = 0;
  unlisted_ = {};
  found_ = {};
  recursive_ = recursive;
  listing_.relative.clear();
  listing_.parent = -1;
  listing_.name.clear();
  QualifiedName qualified = drives_.Qualify(pattern);

  std::size_t split = qualified.text.find_last_of("\\/");
  std::string directory = qualified.text.substr(0, split + 1);
  last_ = qualified.text.substr(split + 1);
  if (last_.empty()) last_ = "*.*";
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
  if (recursive_) {
    // Has to precede TakeMatches, which puts the subdirectories into the last level.
    levels_.push_back({listing_.handle, listing_.directory, listing_.host_directory, {}, {}, 0});
  }
  TakeMatches(*listing);
  return Found();
}

void FindMatches(const Listing& listing, const NamePattern& pattern,
                 std::vector<std::string>& names, std::vector<std::string>& host_names) {
  names.clear();
  host_names.clear();
  // Where several host names upper-case to the same name, the first in byte order stands for it.
  const std::vector<std::string>& upper = listing.upper;
  for (std::size_t i = 0; i < listing.order.size(); ++i) {
    std::size_t index = listing.order[i];
    // Compared with the entry before it, whether that one was taken or not: of FAX1 and Fax1, FAX1
    // comes first and Fax1 is skipped, even if FAX1 is a directory.
    if (i > 0 && upper[listing.order[i - 1]] == upper[index]) continue;
    const DirEntry& entry = listing.entries[index];
    if (entry.regular && IsShortName(entry.name) && pattern.Matches(upper[index])) {
      names.push_back(upper[index]);
      host_names.push_back(entry.host_name());
    }
  }
}

void DirectorySearch::TakeMatches(const Listing& listing) {
  FindMatches(listing, NamePattern(last_), listing_.names, listing_.host_names);
  listing_.pattern = last_;
  listing_.ahead.clear();
  if (recursive_) {
    // Directories are taken by their own host names, whatever those are: only the typed pattern
    // and the file names go through the 8.3 rules.
    std::vector<std::string>& subdirectories = levels_.back().subdirectories;
    for (const DirEntry& entry : listing.entries) {
      if (entry.directory) {
        subdirectories.push_back(entry.host_name());
      }
    }
    std::sort(subdirectories.begin(), subdirectories.end());
    // The directories in this one come next, then those after it in each directory above.
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
      // In a directory A that holds A1 and A2, with B still to come beside A, this names A1, A2
      // and B, each with its parent's handle. The break leaves one level only, but a full list
      // stops the levels above at once too.
      for (std::size_t i = level->next; i < level->subdirectories.size(); ++i) {
        if (listing_.ahead.size() == kAhead) break;
        listing_.ahead.push_back({level->handle, level->subdirectories[i]});
      }
    }
  }
  found_.directory = listing_.directory;
  found_.directory_handle = listing_.handle;
  next_ = 0;
  active_ = true;
}

bool DirectorySearch::EnterNextDirectory() {
  active_ = false;
  unlisted_ = {};
  found_ = {};
  // In a walk the handle belongs to a level and is closed when that level is popped, so here it is
  // only forgotten.
  listing_.handle = -1;
  listing_.names.clear();
  listing_.host_names.clear();
  while (!levels_.empty()) {
    Level& parent = levels_.back();
    if (parent.next == parent.subdirectories.size()) {
      platform_.Close(parent.handle);
      levels_.pop_back();
      continue;
    }
    // Counted as entered before it is opened, so a directory that fails is not met again by the
    // next call.
    const std::string& name = parent.subdirectories[parent.next++];
    Level level;
    level.directory = Joined(parent.directory, '\\', name);
    level.host_directory = Joined(parent.host_directory, '/', name);
    level.relative = parent.relative + name + '\\';
    listing_.directory = level.directory;
    listing_.host_directory = level.host_directory;
    listing_.relative = level.relative;
    listing_.parent = parent.handle;
    listing_.name = name;
    int error = platform_.OpenSubdirectory(parent.handle, name, level.handle);
    if (error == 0) {
      error = platform_.ListDirectory(level.handle, walk_listing_.entries);
      // The level is not on the stack yet, so nothing else would close this handle.
      if (error != 0) platform_.Close(level.handle);
    }
    if (error != 0) {
      listing_.ahead.clear();
      // Passed over as the start directory would be: the walk goes on with the next one.
      if (std::optional<ErrorNumber> number = platform_.ErrorNumberOf(error, HostCall::List)) {
        RaiseError(*number, level.host_directory);
      }
      unlisted_ = {level.host_directory, error};
      active_ = true;  // with no name to give
      return true;
    }
    OrderListing(walk_listing_);
    listing_.handle = level.handle;
    // The push may move the stack's storage, so parent must not be used after it.
    levels_.push_back(std::move(level));
    TakeMatches(walk_listing_);
    return true;
  }
  listing_.relative.clear();
  listing_.ahead.clear();
  return false;
}

// Goes up from the deepest level as EnterNextDirectory does, and stops at the first level with a
// directory left to enter, since that one stays open.
void DirectorySearch::HandlesClosedNext(std::vector<int>& handles) const {
  handles.clear();
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    if (level->next < level->subdirectories.size()) return;
    handles.push_back(level->handle);
  }
}

const FoundFile& DirectorySearch::NextName() {
  if (!active_) RaiseError(ErrorNumber::IllegalFunctionCall);
  return Found();
}

const FoundFile& DirectorySearch::Found() {
  // The call that runs past the last name gives the empty text and clears active_; one more
  // NextName raises error 5.
  active_ = next_ < listing_.names.size();
  if (!active_) {
    found_ = {};
    return found_;
  }
  found_.name = listing_.names[next_];
  found_.host_name = listing_.host_names[next_];
  // Goes on counting across searches and starts at 1, so ChannelTable can tell by the number that
  // a second open means the same found file.
  found_.number = ++found_count_;
  // The host path of the file, worked out here, once.
  found_.host_path.clear();
  // A qualified name that does not fit leaves the host path empty, and OpenChannel then refuses
  // the file with BadFileName.
  if (QualifiedNameFits(listing_.directory, found_.name, platform_.PathLimit())) {
    found_.host_path = listing_.host_directory;
    if (found_.host_path.back() != '/') found_.host_path += '/';
    found_.host_path += found_.host_name;
  }
  ++next_;
  return found_;
}

}  // namespace vestralo
