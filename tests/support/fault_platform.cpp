#include "support/fault_platform.h"

#include <algorithm>
#include <utility>

namespace vestralo::test {

const Fault* FaultPlatform::Hit(Call call, const std::string& path) {
  if (before) before(call, path);
  std::lock_guard lock(mutex_);
  int count = ++counts_[static_cast<int>(call)];
  for (const Fault& fault : faults) {
    if (fault.call == call && (count == fault.nth || (fault.from_then_on && count > fault.nth))) {
      return &fault;
    }
  }
  return nullptr;
}

void FaultPlatform::Log(std::string entry) {
  std::lock_guard lock(mutex_);
  log.push_back(std::move(entry));
}

bool FaultPlatform::TakeBreakRequest() {
  bool requested = break_at_next_check;
  break_at_next_check = false;
  return requested;
}

std::string FaultPlatform::WorkingDirectory(int& error) {
  error = 0;
  return working_directory_;
}

int FaultPlatform::ListDirectory(const std::string& host_path, std::vector<DirEntry>& entries) {
  if (const Fault* fault = Hit(Call::ListDirectory, host_path)) return fault->error;
  return PosixPlatform::ListDirectory(host_path, entries);
}

int FaultPlatform::LookUp(const std::string& host_path) {
  if (const Fault* fault = Hit(Call::Exists, host_path)) return fault->error;
  return PosixPlatform::LookUp(host_path);
}

int FaultPlatform::Open(const std::string& host_path, Access access, int& handle) {
  Log((access == Access::ReadWrite ? "open-write " : "open-read ") + host_path);
  if (const Fault* fault = Hit(Call::Open, host_path)) return fault->error;
  return PosixPlatform::Open(host_path, access, handle);
}

int FaultPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                          std::size_t& moved) {
  Log("read " + std::to_string(offset + 1) + " " + std::to_string(buffer.size()));
  if (const Fault* fault = Hit(Call::ReadAt, "")) {
    int error = PosixPlatform::ReadAt(handle, buffer.first(std::min(fault->moved, buffer.size())),
                                      offset, moved);
    return error != 0 ? error : fault->error;
  }
  return PosixPlatform::ReadAt(handle, buffer, offset, moved);
}

int FaultPlatform::ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                                std::size_t& moved, bool& waited) {
  waited = !cached;
  return ReadAt(handle, buffer, offset, moved);
}

void FaultPlatform::AdviseWillNeed(const std::string& host_path, std::int64_t length) {
  Log("advise " + host_path);
  Hit(Call::Advise, host_path);
  PosixPlatform::AdviseWillNeed(host_path, length);
}

int FaultPlatform::WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                           std::size_t& moved) {
  std::string entry = "write " + std::to_string(offset + 1);
  for (std::uint8_t byte : bytes) entry += " " + std::to_string(byte);
  if (const Fault* fault = Hit(Call::WriteAt, "")) {
    // The bytes that went before the failure are written for real.
    int error = PosixPlatform::WriteAt(handle, bytes.first(std::min(fault->moved, bytes.size())),
                                       offset, moved);
    return error != 0 ? error : fault->error;
  }
  int error = PosixPlatform::WriteAt(handle, bytes, offset, moved);
  Log(entry);
  return error;
}

int FaultPlatform::FileStamp(int handle, DosStamp& stamp) {
  if (const Fault* fault = Hit(Call::FileStamp, "")) return fault->error;
  return PosixPlatform::FileStamp(handle, stamp);
}

int FaultPlatform::Close(int handle) {
  Log("close");
  const Fault* fault = Hit(Call::Close, "");
  int error = PosixPlatform::Close(handle);
  return fault != nullptr ? fault->error : error;
}

int FaultPlatform::AppendDurably(int handle, std::string_view bytes) {
  if (const Fault* fault = Hit(Call::AppendDurably, "")) return fault->error;
  return PosixPlatform::AppendDurably(handle, bytes);
}

int FaultPlatform::Truncate(int handle, std::int64_t size) {
  if (const Fault* fault = Hit(Call::Truncate, "")) return fault->error;
  return PosixPlatform::Truncate(handle, size);
}

int FaultPlatform::SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) {
  if (const Fault* fault = Hit(Call::SetModifyTime, "")) return fault->error;
  return PosixPlatform::SetModifyTime(handle, seconds, nanos);
}

}  // namespace vestralo::test
