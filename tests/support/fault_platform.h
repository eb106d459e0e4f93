// A platform that wraps a real one (the POSIX platform, by default) with faults put in on
// purpose, the console captured, and a log of the file calls, so a test can say which call
// fails, with which host error, and what was written. It covers every call of the platform's
// list (platform/platform_calls.h): a call added there leaves this class abstract until it is
// covered here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vestralo::test {

/// The calls that a fault can hit: each call of the platform, named as its method, then the
/// two lock calls inside the POSIX platform's opens.
enum class Call {
#define VESTRALO_CALL_NAME(result, name, parameters, arguments) name,
  VESTRALO_PLATFORM_CALLS(VESTRALO_CALL_NAME)
#undef VESTRALO_CALL_NAME
      Flock,   // the whole-file lock, flock(2), of an open and of the journal's open
  RecordLock,  // the record lock, fcntl(2), of an open
};

/// The enumerator's name, as spelled.
std::string_view CallName(Call call);

struct Fault {
  Call call;
  int nth = 1;    // the first call of that kind to fail, counted from 1
  int error = 0;  // the host error it fails with
  bool from_then_on = false;
  std::size_t moved = 0;  // for ReadAt and WriteAt: bytes moved before the failure
};

class FaultPlatform : public Platform {
 public:
  /// `working_directory` stands for the host's, so a run can work in a test's directory.
  explicit FaultPlatform(std::string working_directory);
  ~FaultPlatform() override;

  std::vector<Fault> faults;
  /// Called before every call that a fault can hit, with the call and the path it concerns:
  /// the host path, the open directory's path joined with the entry's name, or empty for a
  /// call on a file's handle; for the advice, on the read-ahead's helper thread.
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
  bool StderrIsTerminal() override { return false; }
  bool StderrIsStdout() override { return false; }
  int WriteStdout(std::string_view bytes) override {
    out += bytes;
    return 0;
  }
  void WriteStderr(std::string_view bytes) override;
  void DiscardTypeAhead() override;
  void Pause() override;
  void WaitForKey() override;
  std::int64_t MonotonicMillis() override;
  bool TakeBreakRequest() override;

  int DosVersion() override;
  std::size_t PathLimit() override;
  int CurrentDrive() override;
  int DriveRoot(int drive, std::string& root) override;
  /// For the current drive, the run's working directory, the one the test gave.
  std::string DriveDirectory(int drive, int& error) override;
  /// Moves the run's working directory, the one the test gave, never the test's own.
  int EnterDirectory(const std::string& host_path) override;
  int OpenDirectory(const std::string& host_path, int& handle) override;
  int ListDirectory(int directory, std::vector<DirEntry>& entries) override;
  bool IsDirectory(const std::string& host_path) override;
  int LookUp(int directory, const std::string& name) override;
  int OpenSubdirectory(int directory, const std::string& name, int& handle) override;

  std::size_t SpareHandles() override { return spare_handles; }
  int Open(int directory, const std::string& name, Access access, int& handle,
           FileFacts& facts) override;
  int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
             std::size_t& moved) override;
  int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                   std::size_t& moved, bool& waited) override;
  /// Logged and passed on to the host's, so that a test can see the advice taken for real.
  void AdviseWillNeed(int directory, const std::string& name, std::int64_t length) override;
  int WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
              std::size_t& moved) override;
  int FileStamp(int handle, DosStamp& stamp) override;
  int Close(int handle) override;

  int Facts(int handle, FileFacts& facts) override;
  int FactsOfEntry(int directory, const std::string& name, FileFacts& facts) override;
  int OwnerName(int handle, std::string& name) override;
  int OpenJournal(const std::string& host_path, int& handle, bool& created) override;
  int OpenJournalToUndo(const std::string& host_path, int& handle) override;
  int RemoveJournal(const std::string& host_path, int handle) override;
  int AppendDurably(int handle, std::string_view bytes) override;
  int Truncate(int handle, std::int64_t size) override;
  int SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) override;

  std::optional<ErrorNumber> ErrorNumberOf(int host_error, HostCall call) override;
  std::string ErrorWords(int host_error) override;
  HostErrorKind KindOf(int host_error) override;

  LocalDate Today() override;

 private:
  class Host;
  friend class Host;

  /// Counts the call and returns the fault that hits it, if any.
  const Fault* Hit(Call call, const std::string& path);
  /// The path of the entry `name` of the open directory.
  std::string PathIn(int directory, const std::string& name);
  void Log(std::string entry);

  std::string working_directory_;
  std::unique_ptr<Host> host_;
  std::mutex mutex_;  // the log, the counts and the directories, which the advice reaches
  std::map<Call, int> counts_;
  std::map<int, std::string> directories_;  // the paths of the open directory handles
};

}  // namespace vestralo::test
