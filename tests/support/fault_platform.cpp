/*
 * Stands between a run and a host platform so that a test can make chosen calls fail, step in
 * before them and read a log of the file calls. Hit counts a call and picks its fault; the
 * overrides here then pass the call on, cut it short or return the fault's error. OpenDirectory
 * and OpenSubdirectory record the path of each handle in directories_, PathIn turns handle and
 * name back into a path for the log, and Close forgets the handle.
 */
#include "support/fault_platform.h"

#include <algorithm>
#include <utility>

#include "platform/host_path.h"
#include "support/host_platform.h"

namespace vestralo::test {

// A call added to the platform's list leaves the fault layer abstract until the list has it all.
static_assert(!std::is_abstract_v<FaultPlatform>);

// The names come from the platform's call list and are indexed by the enum's value, so Call must
// keep the order of that list.
std::string_view CallName(Call call) {
  static constexpr std::string_view kNames[] = {
#define VESTRALO_CALL_TEXT(result, name, parameters, arguments) #name,
      VESTRALO_PLATFORM_CALLS(VESTRALO_CALL_TEXT)
#undef VESTRALO_CALL_TEXT
  };
  return kNames[static_cast<std::size_t>(call)];
}

FaultLayer::FaultLayer(std::unique_ptr<Platform> host) : host_(std::move(host)) {}

FaultLayer::~FaultLayer() = default;

// The hook runs before the lock is taken, so it does not hold up other threads. Calls are counted
// per kind, and the first matching fault wins: nth 2 strikes the second call alone, or with
// from_then_on the second and each later one. The result points into faults, which must not change
// while it is in use.
const Fault* FaultLayer::Hit(Call call, const std::string& path) {
  if (before) before(call, path);
  std::lock_guard lock(mutex_);
  int count = ++counts_[call];
  for (const Fault& fault : faults) {
    if (fault.call == call && (count == fault.nth || (fault.from_then_on && count > fault.nth))) {
      return &fault;
    }
  }
  return nullptr;
}

std::string FaultLayer::PathIn(int, const std::string& name) { return name; }

FaultPlatform::FaultPlatform(std::string working_directory)
    : FaultPlatform(std::move(working_directory), std::make_unique<HostPlatform>()) {}

FaultPlatform::FaultPlatform(std::string working_directory, std::unique_ptr<Platform> host)
    : FaultLayer(std::move(host)), working_directory_(std::move(working_directory)) {}

// Takes the lock itself, so a caller must not hold it. A handle opened as "/t" gives "/t/A.FAX",
// an unrecorded one "?/A.FAX".
std::string FaultPlatform::PathIn(int directory, const std::string& name) {
  if (directory == kWorkingDirectory) return name;
  std::lock_guard lock(mutex());
  auto found = directories_.find(directory);
  std::string path = found != directories_.end() ? found->second : "?";
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

void FaultPlatform::Log(std::string entry) {
  std::lock_guard lock(mutex());
  log.push_back(std::move(entry));
}

bool FaultPlatform::TakeBreakRequest() {
  bool requested = break_at_next_check;
  break_at_next_check = false;
  return requested;
}

int FaultPlatform::CurrentDrive() {
  // The drive of the run's working directory, where the host has drive letters.
  int current = FaultLayer::CurrentDrive();
  // A drive holds the working directory if its root is a prefix of that path; a drive whose root
  // cannot be had is passed over.
  auto holds = [this](int drive) {
    std::string root;
    return host().DriveRoot(drive, root) == 0 && working_directory_.starts_with(root);
  };
  if (holds(current)) return current;
  for (int drive = 1; drive <= 26; ++drive) {
    if (holds(drive)) return drive;
  }
  return current;
}

std::string FaultPlatform::DriveDirectory(int drive, int& error) {
  if (drive != CurrentDrive()) return FaultLayer::DriveDirectory(drive, error);
  // Below the drive's root, as the host gives a drive's directory ("C:/A/B" is "/A/B").
  std::string root;
  error = 0;
  if (host().DriveRoot(drive, root) == 0 && working_directory_.starts_with(root)) {
    return "/" + working_directory_.substr(root.size());
  }
  return working_directory_;
}

// The directory is opened only to prove that it can be, and closed at once. The new path is stored
// after that, so a failure leaves the old one in force; "SUB" entered from "/t" gives "/t/SUB".
int FaultPlatform::EnterDirectory(const std::string& host_path) {
  if (const Fault* fault = Hit(Call::EnterDirectory, host_path)) return fault->error;
  std::string entered = IsWholeHostPath(host_path) || host_path.starts_with('/')
                            ? host_path
                            : working_directory_ + '/' + host_path;
  int handle;
  if (int error = host().OpenDirectory(entered, handle)) return error;
  host().Close(handle);
  working_directory_ = entered;
  return 0;
}

int FaultPlatform::OpenDirectory(const std::string& host_path, int& handle) {
  int error = FaultLayer::OpenDirectory(host_path, handle);
  if (error == 0) {
    std::lock_guard lock(mutex());
    directories_[handle] = host_path;
  }
  return error;
}

int FaultPlatform::OpenSubdirectory(int directory, const std::string& name, int& handle) {
  std::string path = PathIn(directory, name);
  int error = FaultLayer::OpenSubdirectory(directory, name, handle);
  if (error == 0) {
    std::lock_guard lock(mutex());
    directories_[handle] = path;
  }
  return error;
}

int FaultPlatform::OpenFile(int directory, const std::string& name, bool write, Sharing sharing,
                            int& handle, FileFacts& facts) {
  Log((write ? "open-write " : "open-read ") + PathIn(directory, name));
  return FaultLayer::OpenFile(directory, name, write, sharing, handle, facts);
}

int FaultPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                          std::size_t& moved) {
  Log("read " + std::to_string(offset + 1) + " " + std::to_string(buffer.size()));
  if (const Fault* fault = Hit(Call::ReadAt, "")) {
    // A faulted read still delivers real bytes first: with moved at 1200 and a buffer of 25001,
    // 1200 are asked for and then the fault's error is returned.
    int error =
        host().ReadAt(handle, buffer.first(std::min(fault->moved, buffer.size())), offset, moved);
    return error != 0 ? error : fault->error;
  }
  return host().ReadAt(handle, buffer, offset, moved);
}

int FaultPlatform::ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                                std::size_t& moved, bool& waited) {
  // The read below goes through ReadAt, so it is logged, counted and failed as a ReadAt call.
  waited = !cached;
  return ReadAt(handle, buffer, offset, moved);
}

void FaultPlatform::AdviseWillNeed(int directory, const std::string& name, std::int64_t length) {
  Log("advise " + PathIn(directory, name));
  FaultLayer::AdviseWillNeed(directory, name, length);
}

int FaultPlatform::WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                           std::size_t& moved) {
  std::string entry = "write " + std::to_string(offset + 1);
  for (std::uint8_t byte : bytes) entry += " " + std::to_string(byte);
  if (const Fault* fault = Hit(Call::WriteAt, "")) {
    // The bytes that went before the failure are written for real.
    int error =
        host().WriteAt(handle, bytes.first(std::min(fault->moved, bytes.size())), offset, moved);
    return error != 0 ? error : fault->error;
  }
  int error = host().WriteAt(handle, bytes, offset, moved);
  // Reached only without a fault: a faulted write leaves no log entry, unlike a faulted read,
  // which is logged beforehand.
  Log(entry);
  return error;
}

int FaultPlatform::Close(int handle) {
  Log("close");
  const Fault* fault = Hit(Call::Close, "");
  {
    std::lock_guard lock(mutex());
    // Forgotten before the host closes it, because a closed handle's number can be given out again
    // at once and a later erase could drop the new owner's path. The host's close runs even under
    // a fault, so no handle leaks.
    directories_.erase(handle);
  }
  int error = host().Close(handle);
  return fault != nullptr ? fault->error : error;
}

}  // namespace vestralo::test
