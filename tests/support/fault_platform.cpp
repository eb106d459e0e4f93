#include "support/fault_platform.h"

namespace vestralo::test {

const Fault* FaultPlatform::Hit(Call call, const std::string& path) {
  if (before) before(call, path);
  int count = ++counts_[static_cast<int>(call)];
  for (const Fault& fault : faults) {
    if (fault.call == call && (count == fault.nth || (fault.from_then_on && count > fault.nth))) {
      return &fault;
    }
  }
  return nullptr;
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
  log.push_back((access == Access::ReadWrite ? "open-write " : "open-read ") + host_path);
  if (const Fault* fault = Hit(Call::Open, host_path)) return fault->error;
  return PosixPlatform::Open(host_path, access, handle);
}

int FaultPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                          std::size_t& moved) {
  if (const Fault* fault = Hit(Call::ReadAt, "")) {
    int error = PosixPlatform::ReadAt(handle, buffer.first(std::min(fault->moved, buffer.size())),
                                      offset, moved);
    return error != 0 ? error : fault->error;
  }
  return PosixPlatform::ReadAt(handle, buffer, offset, moved);
}

int FaultPlatform::WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                           std::size_t& moved) {
  if (const Fault* fault = Hit(Call::WriteAt, "")) {
    moved = 0;
    return fault->error;
  }
  int error = PosixPlatform::WriteAt(handle, bytes, offset, moved);
  log.push_back("write " + std::to_string(offset + 1) + " " + std::to_string(bytes[0]));
  return error;
}

int FaultPlatform::FileStamp(int handle, DosStamp& stamp) {
  if (const Fault* fault = Hit(Call::FileStamp, "")) return fault->error;
  return PosixPlatform::FileStamp(handle, stamp);
}

int FaultPlatform::Close(int handle) {
  log.push_back("close");
  const Fault* fault = Hit(Call::Close, "");
  int error = PosixPlatform::Close(handle);
  return fault != nullptr ? fault->error : error;
}

int FaultPlatform::AppendDurably(int handle, std::string_view bytes) {
  if (const Fault* fault = Hit(Call::AppendDurably, "")) return fault->error;
  return PosixPlatform::AppendDurably(handle, bytes);
}

}  // namespace vestralo::test
