// The tests' platforms: a fault layer made from the platform's list of calls
// (platform/platform_calls.h), which wraps any platform and fails any call of the list by its
// name, and on it the run's stand-in, with the console captured and a log of the file calls, so
// a test can say which call fails, with which host error, and what was written. A call added to
// the list is wrapped and faulted without a line here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

namespace vestralo::test {

/// The calls that a fault can hit: each call of the platform's list, named as its method.
enum class Call {
#define VESTRALO_CALL_NAME(result, name, parameters, arguments) name,
  VESTRALO_PLATFORM_CALLS(VESTRALO_CALL_NAME)
#undef VESTRALO_CALL_NAME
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

/// Passes every call of the list to the platform it wraps. A call whose fault comes due returns
/// the fault's host error instead (a call without a host error to return is only counted), so
/// that the rules above the primitives meet the fault as they would meet the host's.
class FaultLayer : public Platform {
 public:
  explicit FaultLayer(std::unique_ptr<Platform> host);
  ~FaultLayer() override;

  std::vector<Fault> faults;
  /// Called before every call, with the call and the path it concerns: the host path, the
  /// open directory's path joined with the entry's name, or empty for a call on a file's
  /// handle; for the advice, on the read-ahead's helper thread.
  std::function<void(Call, const std::string&)> before;

#define VESTRALO_PASS_CALL(result, name, parameters, arguments)             \
  result name parameters override {                                         \
    return Pass<result>(Hit(Call::name, PathOf arguments),                  \
                        [&]() -> result { return host_->name arguments; }); \
  }
  VESTRALO_PLATFORM_CALLS(VESTRALO_PASS_CALL)
#undef VESTRALO_PASS_CALL

 protected:
  /// Counts the call and returns the fault that hits it, if any.
  const Fault* Hit(Call call, const std::string& path);
  /// The path of the entry `name` of the open directory, for `before`: the name itself here.
  virtual std::string PathIn(int directory, const std::string& name);
  Platform& host() { return *host_; }
  std::mutex& mutex() { return mutex_; }

 private:
  /// The fault's host error where it hits a call that returns one, else the host's answer.
  template <typename Result, typename Answer>
  static Result Pass(const Fault* fault, Answer host_call) {
    if constexpr (std::is_same_v<Result, int>) {
      if (fault != nullptr) return fault->error;
    }
    return host_call();
  }
  // The path a call concerns, from its arguments.
  template <typename... Rest>
  std::string PathOf(int directory, const std::string& name, const Rest&...) {
    return PathIn(directory, name);
  }
  template <typename... Rest>
  std::string PathOf(const std::string& host_path, const Rest&...) {
    return host_path;
  }
  std::string PathOf(int directory, std::vector<DirEntry>&) { return PathIn(directory, ""); }
  std::string PathOf(int, std::string&) { return {}; }  // a name the call gives back
  template <typename... Rest>
  std::string PathOf(const Rest&...) {
    return {};
  }

  std::unique_ptr<Platform> host_;
  std::mutex mutex_;  // the counts, and what the stand-in keeps, which the advice reaches
  std::map<Call, int> counts_;
};

/// The run's stand-in: the host's platform (the one the tests were built for, by default) under
/// the fault layer, working in a test's directory, with the console captured and the file calls
/// logged.
class FaultPlatform : public FaultLayer {
 public:
  /// `working_directory` stands for the host's, so a run can work in a test's directory.
  explicit FaultPlatform(std::string working_directory);
  FaultPlatform(std::string working_directory, std::unique_ptr<Platform> host);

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
  void WriteStderr(std::string_view bytes) override { err += bytes; }
  bool TakeBreakRequest() override;
  std::size_t SpareHandles() override { return spare_handles; }

  /// The drive of the run's working directory, the one the test gave.
  int CurrentDrive() override;
  /// For the current drive, the run's working directory, the one the test gave.
  std::string DriveDirectory(int drive, int& error) override;
  /// Moves the run's working directory, the one the test gave, never the test's own.
  int EnterDirectory(const std::string& host_path) override;
  int OpenDirectory(const std::string& host_path, int& handle) override;
  int OpenFile(int directory, const std::string& name, bool write, Sharing sharing, int& handle,
               FileFacts& facts) override;
  int OpenSubdirectory(int directory, const std::string& name, int& handle) override;
  int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
             std::size_t& moved) override;
  int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                   std::size_t& moved, bool& waited) override;
  /// Logged and passed on to the host's, so that a test can see the advice taken for real.
  void AdviseWillNeed(int directory, const std::string& name, std::int64_t length) override;
  int WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
              std::size_t& moved) override;
  int Close(int handle) override;

 protected:
  std::string PathIn(int directory, const std::string& name) override;

 private:
  void Log(std::string entry);

  std::string working_directory_;
  std::map<int, std::string> directories_;  // the paths of the open directory handles
};

}  // namespace vestralo::test
