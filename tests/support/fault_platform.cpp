#include "support/fault_platform.h"

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <utility>

#include "platform/posix_platform.h"

namespace vestralo::test {

/// The POSIX platform, with its two lock calls failed as the owner's faults say.
class FaultPlatform::Host : public PosixPlatform {
 public:
  explicit Host(FaultPlatform& owner) : owner_(owner) {}

 protected:
  int Flock(int fd, int operation) override {
    if (const Fault* fault = owner_.Hit(Call::Flock, "")) {
      errno = fault->error;
      return -1;
    }
    return PosixPlatform::Flock(fd, operation);
  }
  int RecordLock(int fd, int command, struct flock& record) override {
    if (const Fault* fault = owner_.Hit(Call::RecordLock, "")) {
      errno = fault->error;
      return -1;
    }
    return PosixPlatform::RecordLock(fd, command, record);
  }

 private:
  FaultPlatform& owner_;
};

// A call added to the platform's list leaves this class abstract until it covers the call.
static_assert(!std::is_abstract_v<FaultPlatform>);

std::string_view CallName(Call call) {
  static constexpr std::string_view kNames[] = {
#define VESTRALO_CALL_TEXT(result, name, parameters, arguments) #name,
      VESTRALO_PLATFORM_CALLS(VESTRALO_CALL_TEXT)
#undef VESTRALO_CALL_TEXT
          "Flock",
      "RecordLock",
  };
  return kNames[static_cast<std::size_t>(call)];
}

FaultPlatform::FaultPlatform(std::string working_directory)
    : working_directory_(std::move(working_directory)), host_(std::make_unique<Host>(*this)) {}

FaultPlatform::~FaultPlatform() = default;

const Fault* FaultPlatform::Hit(Call call, const std::string& path) {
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

std::string FaultPlatform::PathIn(int directory, const std::string& name) {
  if (directory == kWorkingDirectory) return name;
  std::lock_guard lock(mutex_);
  auto found = directories_.find(directory);
  std::string path = found != directories_.end() ? found->second : "?";
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

void FaultPlatform::Log(std::string entry) {
  std::lock_guard lock(mutex_);
  log.push_back(std::move(entry));
}

void FaultPlatform::WriteStderr(std::string_view bytes) { err += bytes; }
void FaultPlatform::DiscardTypeAhead() { host_->DiscardTypeAhead(); }
void FaultPlatform::Pause() { host_->Pause(); }
void FaultPlatform::WaitForKey() { host_->WaitForKey(); }
std::int64_t FaultPlatform::MonotonicMillis() { return host_->MonotonicMillis(); }

bool FaultPlatform::TakeBreakRequest() {
  bool requested = break_at_next_check;
  break_at_next_check = false;
  return requested;
}

int FaultPlatform::DosVersion() { return host_->DosVersion(); }
std::size_t FaultPlatform::PathLimit() { return host_->PathLimit(); }

int FaultPlatform::CurrentDrive() { return host_->CurrentDrive(); }

int FaultPlatform::DriveRoot(int drive, std::string& root) { return host_->DriveRoot(drive, root); }

std::string FaultPlatform::DriveDirectory(int drive, int& error) {
  if (drive != CurrentDrive()) return host_->DriveDirectory(drive, error);
  error = 0;
  return working_directory_;
}

int FaultPlatform::EnterDirectory(const std::string& host_path) {
  if (const Fault* fault = Hit(Call::EnterDirectory, host_path)) return fault->error;
  std::string entered =
      host_path.starts_with('/') ? host_path : working_directory_ + '/' + host_path;
  int handle;
  if (int error = host_->OpenDirectory(entered, handle)) return error;
  host_->Close(handle);
  working_directory_ = entered;
  return 0;
}

int FaultPlatform::OpenDirectory(const std::string& host_path, int& handle) {
  if (const Fault* fault = Hit(Call::OpenDirectory, host_path)) return fault->error;
  int error = host_->OpenDirectory(host_path, handle);
  if (error == 0) {
    std::lock_guard lock(mutex_);
    directories_[handle] = host_path;
  }
  return error;
}

int FaultPlatform::OpenSubdirectory(int directory, const std::string& name, int& handle) {
  std::string path = PathIn(directory, name);
  if (const Fault* fault = Hit(Call::OpenSubdirectory, path)) return fault->error;
  int error = host_->OpenSubdirectory(directory, name, handle);
  if (error == 0) {
    std::lock_guard lock(mutex_);
    directories_[handle] = path;
  }
  return error;
}

int FaultPlatform::ListDirectory(int directory, std::vector<DirEntry>& entries) {
  if (const Fault* fault = Hit(Call::ListDirectory, PathIn(directory, ""))) return fault->error;
  return host_->ListDirectory(directory, entries);
}

bool FaultPlatform::IsDirectory(const std::string& host_path) {
  return host_->IsDirectory(host_path);
}

int FaultPlatform::LookUp(int directory, const std::string& name) {
  if (const Fault* fault = Hit(Call::LookUp, PathIn(directory, name))) return fault->error;
  return host_->LookUp(directory, name);
}

int FaultPlatform::Open(int directory, const std::string& name, Access access, int& handle,
                        FileFacts& facts) {
  std::string path = PathIn(directory, name);
  Log((access == Access::ReadWrite ? "open-write " : "open-read ") + path);
  if (const Fault* fault = Hit(Call::Open, path)) return fault->error;
  return host_->Open(directory, name, access, handle, facts);
}

int FaultPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                          std::size_t& moved) {
  Log("read " + std::to_string(offset + 1) + " " + std::to_string(buffer.size()));
  if (const Fault* fault = Hit(Call::ReadAt, "")) {
    int error =
        host_->ReadAt(handle, buffer.first(std::min(fault->moved, buffer.size())), offset, moved);
    return error != 0 ? error : fault->error;
  }
  return host_->ReadAt(handle, buffer, offset, moved);
}

int FaultPlatform::ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                                std::size_t& moved, bool& waited) {
  waited = !cached;
  return ReadAt(handle, buffer, offset, moved);
}

void FaultPlatform::AdviseWillNeed(int directory, const std::string& name, std::int64_t length) {
  std::string path = PathIn(directory, name);
  Log("advise " + path);
  Hit(Call::AdviseWillNeed, path);
  host_->AdviseWillNeed(directory, name, length);
}

int FaultPlatform::WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                           std::size_t& moved) {
  std::string entry = "write " + std::to_string(offset + 1);
  for (std::uint8_t byte : bytes) entry += " " + std::to_string(byte);
  if (const Fault* fault = Hit(Call::WriteAt, "")) {
    // The bytes that went before the failure are written for real.
    int error =
        host_->WriteAt(handle, bytes.first(std::min(fault->moved, bytes.size())), offset, moved);
    return error != 0 ? error : fault->error;
  }
  int error = host_->WriteAt(handle, bytes, offset, moved);
  Log(entry);
  return error;
}

int FaultPlatform::FileStamp(int handle, DosStamp& stamp) {
  if (const Fault* fault = Hit(Call::FileStamp, "")) return fault->error;
  return host_->FileStamp(handle, stamp);
}

int FaultPlatform::Close(int handle) {
  Log("close");
  const Fault* fault = Hit(Call::Close, "");
  {
    std::lock_guard lock(mutex_);
    directories_.erase(handle);
  }
  int error = host_->Close(handle);
  return fault != nullptr ? fault->error : error;
}

int FaultPlatform::Facts(int handle, FileFacts& facts) {
  if (const Fault* fault = Hit(Call::Facts, "")) return fault->error;
  return host_->Facts(handle, facts);
}

int FaultPlatform::FactsOfEntry(int directory, const std::string& name, FileFacts& facts) {
  if (const Fault* fault = Hit(Call::FactsOfEntry, name)) return fault->error;
  return host_->FactsOfEntry(directory, name, facts);
}

int FaultPlatform::OwnerName(int handle, std::string& name) {
  if (const Fault* fault = Hit(Call::OwnerName, "")) return fault->error;
  return host_->OwnerName(handle, name);
}

int FaultPlatform::OpenJournal(const std::string& host_path, int& handle, bool& created) {
  if (const Fault* fault = Hit(Call::OpenJournal, host_path)) return fault->error;
  return host_->OpenJournal(host_path, handle, created);
}

int FaultPlatform::OpenJournalToUndo(const std::string& host_path, int& handle) {
  if (const Fault* fault = Hit(Call::OpenJournalToUndo, host_path)) return fault->error;
  return host_->OpenJournalToUndo(host_path, handle);
}

int FaultPlatform::RemoveJournal(const std::string& host_path, int handle) {
  if (const Fault* fault = Hit(Call::RemoveJournal, host_path)) return fault->error;
  return host_->RemoveJournal(host_path, handle);
}

int FaultPlatform::AppendDurably(int handle, std::string_view bytes) {
  if (const Fault* fault = Hit(Call::AppendDurably, "")) return fault->error;
  return host_->AppendDurably(handle, bytes);
}

int FaultPlatform::Truncate(int handle, std::int64_t size) {
  if (const Fault* fault = Hit(Call::Truncate, "")) return fault->error;
  return host_->Truncate(handle, size);
}

int FaultPlatform::SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) {
  if (const Fault* fault = Hit(Call::SetModifyTime, "")) return fault->error;
  return host_->SetModifyTime(handle, seconds, nanos);
}

std::optional<ErrorNumber> FaultPlatform::ErrorNumberOf(int host_error, HostCall call) {
  return host_->ErrorNumberOf(host_error, call);
}

std::string FaultPlatform::ErrorWords(int host_error) { return host_->ErrorWords(host_error); }

HostErrorKind FaultPlatform::KindOf(int host_error) { return host_->KindOf(host_error); }

LocalDate FaultPlatform::Today() { return host_->Today(); }

}  // namespace vestralo::test
