// The real host services with faults put in on purpose, the console captured, and a log of
// the file calls, so a test can say which call fails, with which errno, and what was written.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix_platform.h"

namespace vestralo::test {

enum class Call {
  Open,
  ReadAt,
  WriteAt,
  Close,
  FileStamp,
  ListDirectory,
  Exists,
  AppendDurably,
  Truncate,
  SetModifyTime,
  Advise,
};

struct Fault {
  Call call;
  int nth = 1;    // the first call of that kind to fail, counted from 1
  int error = 0;  // the errno it fails with
  bool from_then_on = false;
  std::size_t moved = 0;  // for ReadAt and WriteAt: bytes moved before the failure
};

class FaultPlatform : public PosixPlatform {
 public:
  /// `working_directory` stands for the host's, so a run can work in a test's directory.
  explicit FaultPlatform(std::string working_directory)
      : working_directory_(std::move(working_directory)) {}

  std::vector<Fault> faults;
  /// Called before every file call, with the call and its path (empty for calls on a handle);
  /// for the advice, on the read-ahead's helper thread.
  std::function<void(Call, const std::string&)> before;
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  // "open-read PATH" ("open-write PATH" for a read-write open), "read POSITION COUNT",
  // "write POSITION BYTE..." (one entry a call), "close", "advise PATH"
  std::vector<std::string> log;
  /// What `ReadCachedAt` says of every read: true for a warm directory, false for a cold one
  /// (the reads themselves are those of `ReadAt`, faults included).
  bool cached = true;
  bool break_at_next_check = false;
  std::size_t spare_handles = 1000;  // what `SpareHandles` says

  bool StdoutIsTerminal() override { return false; }
  bool StdinIsTerminal() override { return false; }
  int WriteStdout(std::string_view bytes) override {
    out += bytes;
    return 0;
  }
  void WriteStderr(std::string_view bytes) override { err += bytes; }
  bool TakeBreakRequest() override;
  std::size_t SpareHandles() override { return spare_handles; }
  std::string WorkingDirectory(int& error) override;
  int ListDirectory(const std::string& host_path, std::vector<DirEntry>& entries) override;
  int LookUp(const std::string& host_path) override;
  int Open(const std::string& host_path, Access access, int& handle) override;
  int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
             std::size_t& moved) override;
  int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                   std::size_t& moved, bool& waited) override;
  /// Logged and passed on to the host's, so that a test can see the advice taken for real.
  void AdviseWillNeed(const std::string& host_path, std::int64_t length) override;
  int WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
              std::size_t& moved) override;
  int FileStamp(int handle, DosStamp& stamp) override;
  int Close(int handle) override;
  int AppendDurably(int handle, std::string_view bytes) override;
  int Truncate(int handle, std::int64_t size) override;
  int SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) override;

 private:
  /// Counts the call and returns the fault that hits it, if any.
  const Fault* Hit(Call call, const std::string& path);
  void Log(std::string entry);

  std::string working_directory_;
  std::mutex mutex_;  // the log and the counts, which the advice reaches from its own thread
  int counts_[static_cast<int>(Call::Advise) + 1] = {};  // Advise is the last call
};

}  // namespace vestralo::test
