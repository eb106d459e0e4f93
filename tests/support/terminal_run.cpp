#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace vestralo::test {

namespace {

// Only a guard against a program that hangs; a run under the sanitizers takes a few seconds.
constexpr std::chrono::seconds kGuard{60};
constexpr int kReadSliceMillis = 5;

// Whether the process sleeps in a read of its standard input.
bool SleepsReadingStdin(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses.
  std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || line.compare(name_end, 4, ") S ") != 0) return false;
  std::ifstream call(proc + "/syscall");
  long number = -1;
  std::string first_argument;
  call >> number >> first_argument;
  return number == SYS_read && first_argument == "0x0";
}

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& words, const std::string& directory,
                         const LaunchOptions& options) {
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  slave_path_ = ttyname(slave);
  if (!options.terminal_adds_cr) {
    struct termios settings = {};
    tcgetattr(slave, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(slave, TCSANOW, &settings);
  }
  Launch launch;
  launch.words = words;
  launch.directory = directory;
  launch.options = options;
  launch.terminal = slave;
  int in = options.stdin_path.empty() ? -1 : open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = options.stdout_path.empty()
                ? -1
                : open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.handles[0] = in;
  launch.handles[1] = out;
  child_.emplace(launch);
  for (int fd : {slave, in, out}) {
    if (fd >= 0) close(fd);
  }
}

TerminalRun::~TerminalRun() {
  child_.reset();
  close(master_);
}

bool TerminalRun::WaitForShown(std::string_view text) {
  return WaitUntil([&] { return shown_.find(text) != std::string::npos; });
}

bool TerminalRun::WaitForKeyRead() {
  return WaitUntil([&] { return (Settings().c_lflag & ICANON) == 0; });
}

bool TerminalRun::HoldAt(const std::function<bool(const SystemCall&)>& reached) {
  return child_->HoldAt(reached, [this] {
    if (!ended_) ReadSome(kReadSliceMillis);
  });
}

void TerminalRun::Interrupt() { child_->Signal(SIGINT); }

bool TerminalRun::WaitForKeyWait() {
  return WaitUntil([&] { return SleepsReadingStdin(child_->pid()); });
}

void TerminalRun::Type(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing on the terminal");
  }
}

int TerminalRun::Wait() {
  return WaitUntil([&] { return ended_; }) ? exit_code_ : -1;
}

termios TerminalRun::Settings() const {
  // The program's side of the terminal, opened afresh: it keeps its settings after the program
  // has ended, for as long as this side is open.
  struct termios settings = {};
  int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0 || tcgetattr(fd, &settings) != 0) throw std::runtime_error("terminal settings");
  close(fd);
  return settings;
}

bool TerminalRun::WaitUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!done()) {
    if (ended_ || std::chrono::steady_clock::now() > deadline) return false;
    ReadSome(kReadSliceMillis);
  }
  return true;
}

void TerminalRun::ReadSome(int timeout_ms) {
  struct pollfd ready = {master_, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  ssize_t got = read(master_, buffer, sizeof buffer);
  if (got > 0) {
    shown_.append(buffer, static_cast<std::size_t>(got));
    return;
  }
  if (got < 0 && errno == EINTR) return;
  // Every descriptor of the program's side is closed once it has ended and all it wrote is read.
  exit_code_ = child_->Reap();
  ended_ = true;
}

}  // namespace vestralo::test
