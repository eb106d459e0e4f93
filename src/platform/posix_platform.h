// The host services on POSIX (Linux): the only place that includes the host's headers.
#pragma once

#include "platform/platform.h"

namespace vestralo {

/// Prepares the process for a run, once, at the entry point: a closed standard handle is opened
/// on /dev/null (so that no file the program opens can receive console output), SIGPIPE and
/// SIGXFSZ are ignored and SIGINT becomes the break request.
void PrepareProcess();

class PosixPlatform : public Platform {
 public:
  bool StdoutIsTerminal() override;
  bool StdinIsTerminal() override;
  int WriteStdout(std::string_view bytes) override;
  void WriteStderr(std::string_view bytes) override;
  void DiscardTypeAhead() override;
  void Pause() override;
  void WaitForKey() override;
  std::int64_t MonotonicMillis() override;
  bool TakeBreakRequest() override;

  int DosVersion() override;
  std::size_t PathLimit() override;
  std::size_t SpareHandles() override;
  std::string WorkingDirectory(int& error) override;
  int EnterDirectory(const std::string& host_path) override;
  int ListDirectory(const std::string& host_path, std::vector<DirEntry>& entries) override;
  bool IsDirectory(const std::string& host_path) override;
  int LookUp(const std::string& host_path) override;

  int Open(const std::string& host_path, Access access, int& handle) override;
  int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
             std::size_t& moved) override;
  int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                   std::size_t& moved, bool& waited) override;
  void AdviseWillNeed(const std::string& host_path, std::int64_t length) override;
  int WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
              std::size_t& moved) override;
  int FileStamp(int handle, DosStamp& stamp) override;
  int Close(int handle) override;

  int Facts(int handle, FileFacts& facts) override;
  int FactsOfPath(const std::string& host_path, FileFacts& facts) override;
  int OpenJournal(const std::string& host_path, int& handle) override;
  int AppendDurably(int handle, std::string_view bytes) override;
  int Truncate(int handle, std::int64_t size) override;
  int SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) override;

  LocalDate Today() override;

 protected:
  /// flock(2): 0, or -1 with errno set. Tests put a failing one in its place, since no other
  /// means of fault injection reaches it.
  virtual int Flock(int fd, int operation);

 private:
  int LockWholeFile(int fd, Access access);
};

}  // namespace vestralo
