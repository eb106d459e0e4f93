// Starting the built program for a test, in one place for the pipe, process and terminal runs:
// its words, its working directory, its environment and its standard handles; and, for tests
// that pick the exact moment of a break, the program held at its system calls.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestralo::test {

/// A system call at its entry, as a traced program is held there.
struct SystemCall {
  long number = -1;  // as in <sys/syscall.h>
  std::array<std::uint64_t, 6> arguments = {};
};

/// A standard handle that the program starts without, as a shell's ">&-" leaves it.
inline constexpr int kClosedHandle = -2;

/// How a test starts the built program, whichever way it runs it: on pipes (RunProgram), as a
/// process that it signals, holds or limits (ProgramProcess), or on a terminal (TerminalRun).
struct LaunchOptions {
  // The program to start; where empty, the one under test (VESTRALO_BINARY). Either is started
  // through the tests' emulator where they have one (VESTRALO_EMULATOR: Wine, for the exe).
  std::string program;
  std::vector<std::string> environment;     // NAME=VALUE pairs that replace or add to the test's
  std::vector<std::string> command_prefix;  // words run before the program, such as fiu-run
  // Standard input from this file; where empty, /dev/null (on a terminal, the terminal).
  std::string stdin_path;
  std::string stdout_path;  // when set, standard output goes to this file instead
  int stdout_fd = -1;       // when set, standard output is this descriptor instead (on pipes)
  rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE, in bytes
  bool traced = false;                     // held at its first instruction, for Child::HoldAt
  bool terminal_adds_cr = true;  // on a terminal: it turns each LF into CR LF, as by default
};

/// One start of the program: its words, its directory and its options, with the handles that
/// the way of running it made.
struct Launch {
  std::vector<std::string> words;  // the program's arguments
  std::string directory;           // entered one component at a time
  LaunchOptions options;
  int terminal = -1;  // when set, the program's side of a pseudo-terminal: its controlling one
  // Descriptors for standard input, output and error, when set; kClosedHandle closes one.
  int handles[3] = {-1, -1, -1};
};

/// The test process's environment with each NAME=VALUE of `overrides` in place of the variable
/// of that name, or added: a TZ or FAKETIME that the caller set never wins over the test's.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides);

/// Whether the system call starts the program's end: its exit, or the thread of the sanitizers'
/// leak check, which cannot trace the program while the test does. A test lets the program go
/// there at the latest.
bool StartsTheEnd(const SystemCall& call);

/// The NUL-terminated text at the address of a stopped program's memory, such as the path that
/// a system call is given.
std::string MemoryText(pid_t pid, std::uint64_t address);

/// A variable of the test process's own environment set for the life of this, as a caller
/// might have set it before running the tests.
class InheritedVariable {
 public:
  InheritedVariable(std::string name, const std::string& value);
  ~InheritedVariable();
  InheritedVariable(const InheritedVariable&) = delete;
  InheritedVariable& operator=(const InheritedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

/// The program (LaunchOptions::program) as a child process. It starts with every signal at its
/// default and none blocked, as a shell starts it, whatever the test process has set; it is
/// killed if it still runs when this goes out of scope.
class Child {
 public:
  /// Returns once the program executes; throws when it could not be started.
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  /// Whether the program has ended, without taking its exit status.
  bool Ended() const;
  /// Waits for the end: the exit code, or 128 + the signal for a killed program.
  int Reap();
  void Signal(int signal) const;

  /// Work for the test while the traced program runs between two stops, such as reading what it
  /// writes, lest it wait for a reader while the test waits for it; none when empty.
  using WhileRunning = std::function<void()>;
  /// For a traced start: runs the program to the entry of its next system call and holds it
  /// there; false when it ended first. Signals on their way to it are delivered.
  bool NextSystemCall(SystemCall& call, const WhileRunning& while_running = {});
  /// Runs the program from system call to system call until `reached` holds at one (true), or
  /// until it ends (false).
  bool HoldAt(const std::function<bool(const SystemCall&)>& reached,
              const WhileRunning& while_running = {});
  /// Lets a held program run on untraced; signals sent while it was held reach it then.
  void Release();

 private:
  void Resume(int signal);
  void Finish(int status);

  pid_t pid_ = -1;
  bool traced_ = false;
  bool reaped_ = false;
  int exit_code_ = -1;
};

}  // namespace vestralo::test
