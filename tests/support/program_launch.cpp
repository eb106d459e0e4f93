/*
 * Starts the program by fork and exec from a Launch prepared in the test process, and steers it
 * with ptrace when the start is traced. The Child constructor leaves a traced program stopped;
 * NextSystemCall and HoldAt then move it on from stop to stop, and Release detaches it. Its end is
 * taken once, by Reap or by the NextSystemCall that meets it, and both record it through Finish.
 * From then on `reaped_` keeps the other methods from waiting for the process again.
 */
#include "support/program_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace vestralo::test {

namespace {

// What starts a program of the tests' host on this one: nothing on Linux, Wine for the exe.
constexpr const char* kEmulator = VESTRALO_EMULATOR;

// The pointers lead into the strings of `words`, which must stay alive and unchanged until the
// exec; the closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> Components(const std::string& directory) {
  std::vector<std::string> components;
  for (std::size_t start = 0; start < directory.size();) {
    // With no further slash, find gives npos, which min turns into the text's size, so the last
    // piece ends the loop. Empty pieces are dropped: "/a//b/" gives "a" and "b".
    std::size_t end = std::min(directory.find('/', start), directory.size());
    if (end > start) components.push_back(directory.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

bool StartsTheEnd(const SystemCall& call) {
  return call.number == SYS_exit_group || call.number == SYS_exit || call.number == SYS_clone ||
         call.number == SYS_clone3;
}

std::string MemoryText(pid_t pid, std::uint64_t address) {
  // The kernel shows the program's memory as a file whose offsets are addresses. When the open or
  // a read fails, the loop ends with the text read so far, perhaps none.
  std::ifstream memory("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  memory.seekg(static_cast<std::streamoff>(address));
  std::string text;
  for (char c; memory.get(c) && c != '\0';) text += c;
  return text;
}

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view word = *entry;
    // The name keeps its "=", so that an override "TZ=UTC" replaces "TZ=..." but not "TZDIR=...".
    // Without a "=", npos + 1 wraps to 0 and the empty name matches no override.
    std::string_view name = word.substr(0, word.find('=') + 1);
    bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& added) {
      return !name.empty() && added.starts_with(name);
    });
    if (!replaced) merged.emplace_back(word);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

InheritedVariable::InheritedVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
  // The old value is copied before setenv, which may invalidate the pointer that getenv gave.
  if (const char* before = std::getenv(name_.c_str()); before != nullptr) before_ = before;
  setenv(name_.c_str(), value.c_str(), 1);
}

InheritedVariable::~InheritedVariable() {
  if (before_) {
    setenv(name_.c_str(), before_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

Child::Child(const Launch& launch) : traced_(launch.options.traced) {
  // The order is prefix, emulator, program, arguments: each command runs the one after it.
  std::vector<std::string> argv_words = launch.options.command_prefix;
  if (*kEmulator != '\0') argv_words.emplace_back(kEmulator);
  argv_words.push_back(launch.options.program.empty() ? VESTRALO_BINARY : launch.options.program);
  argv_words.insert(argv_words.end(), launch.words.begin(), launch.words.end());
  // The lists are built before the fork, so that the child need not allocate them: another thread
  // of the test may hold the allocator's lock at that moment.
  std::vector<char*> argv = Pointers(argv_words);
  std::vector<std::string> env_words = MergedEnvironment(launch.options.environment);
  std::vector<char*> envp = Pointers(env_words);
  const std::vector<std::string> components = Components(launch.directory);

  // The child reports a failed start through the exec pipe; its closing on exec says all went
  // well.
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    auto fail = [&exec_pipe] {
      int error = errno;
      (void)!write(exec_pipe[1], &error, sizeof error);
      // _exit leaves out the exit handlers and buffered output that the child copied from the test
      // process.
      _exit(127);
    };
    // An exec resets caught signals by itself, but ignored ones and the blocked mask pass through
    // it, so both are reset here.
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // login_tty puts the terminal on all three standard handles, so it comes before the loop,
    // which may then replace single ones.
    if (launch.terminal >= 0 && login_tty(launch.terminal) != 0) fail();
    for (int fd = 0; fd < 3; ++fd) {
      // The copy that dup2 makes does not carry the close-on-exec flag, so it outlives the exec
      // while the original closes. A handle of -1 is left as it is.
      if (launch.handles[fd] >= 0 && dup2(launch.handles[fd], fd) < 0) fail();
      if (launch.handles[fd] == kClosedHandle) close(fd);
    }
    struct rlimit file_size = {launch.options.file_size_limit, launch.options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) fail();
    // The components have lost their leading slash, so an absolute directory has to start from the
    // root.
    if (launch.directory.starts_with('/') && chdir("/") != 0) fail();
    for (const std::string& component : components) {
      if (chdir(component.c_str()) != 0) fail();
    }
    if (launch.options.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) fail();
    execvpe(argv[0], argv.data(), envp.data());
    fail();
  }
  // While the test held this end open, the read below would never see the end of the pipe.
  close(exec_pipe[1]);
  int error = 0;
  ssize_t got;
  while ((got = read(exec_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  // Bytes in the pipe are the errno of a failed step. The child is reaped here because no
  // destructor runs for an object whose constructor throws.
  if (got > 0) {
    Reap();
    throw std::runtime_error("the program could not be started: errno " + std::to_string(error));
  }
  if (traced_) {
    // Held by the exec's SIGTRAP; from now on its system calls stop it, and it dies with the
    // test.
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  }
}

Child::~Child() {
  // Once reaped, the process number may belong to another process, so it must not be signalled.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    Reap();
  }
}

bool Child::Ended() const {
  // A traced program's stops are reported here too; only an end counts.
  siginfo_t info = {};
  // WNOWAIT leaves the exit status for Reap. With WNOHANG the call also succeeds when there is
  // nothing to report, and then si_pid is still 0.
  return reaped_ ||
         (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid != 0 &&
          (info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED));
}

int Child::Reap() {
  if (reaped_) return exit_code_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Finish(status);
  return exit_code_;
}

void Child::Finish(int status) {
  reaped_ = true;
  traced_ = false;
  // A program killed by SIGKILL, signal 9, gives 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::Signal(int signal) const { kill(pid_, signal); }

void Child::Resume(int signal) {
  if (ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0) throw std::runtime_error("ptrace");
}

bool Child::NextSystemCall(SystemCall& call, const WhileRunning& while_running) {
  if (!traced_) throw std::logic_error("the program is not traced");
  // The program is resumed first, so each call leaves the stop at which the last one held it.
  Resume(0);
  for (;;) {
    int status = 0;
    pid_t stopped = 0;
    while (stopped == 0) {
      // The work may reap a program that has ended.
      if (reaped_) return false;
      // With work to do, the wait only polls and gives 0 while the program runs; without, it
      // blocks until the next stop or end.
      stopped = waitpid(pid_, &status, while_running ? WNOHANG : 0);
      if (stopped < 0 && errno == EINTR) stopped = 0;
      if (stopped == 0 && while_running) while_running();
    }
    if (stopped < 0) throw std::runtime_error("waitpid");
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      Finish(status);
      return false;
    }
    // PTRACE_O_TRACESYSGOOD adds 0x80 to the SIGTRAP of a system call's stop, which tells it from
    // a real SIGTRAP.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal on its way to the program: it gets it as it would untraced.
      Resume(WSTOPSIG(status));
      continue;
    }
    __ptrace_syscall_info info = {};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info);
    // A system call stops the program at its entry and again at its exit; only the entry is handed
    // out, the exit is run past.
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      call.number = static_cast<long>(info.entry.nr);
      std::copy(std::begin(info.entry.args), std::end(info.entry.args), call.arguments.begin());
      return true;
    }
    Resume(0);
  }
}

bool Child::HoldAt(const std::function<bool(const SystemCall&)>& reached,
                   const WhileRunning& while_running) {
  SystemCall call;
  while (NextSystemCall(call, while_running)) {
    if (reached(call)) return true;
  }
  return false;
}

void Child::Release() {
  if (!traced_) return;
  ptrace(PTRACE_DETACH, pid_, nullptr, 0);
  traced_ = false;
}

}  // namespace vestralo::test
