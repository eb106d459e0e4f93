#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace vestralo::test {

namespace {

// Only a guard against a program that hangs; a run under the sanitizers takes a few seconds.
constexpr std::chrono::seconds kGuard{60};
constexpr int kReadSliceMillis = 5;

void Redirect(int fd, const std::string& path, int flags) {
  int opened = open(path.c_str(), flags, 0644);
  if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
  close(opened);
}

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& words, const std::string& directory,
                         const TerminalSetup& setup) {
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  slave_path_ = ttyname(slave);
  if (!setup.terminal_adds_cr) {
    struct termios settings;
    tcgetattr(slave, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(slave, TCSANOW, &settings);
  }
  std::vector<std::string> argv_words = {VESTRALO_BINARY};
  argv_words.insert(argv_words.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argv_words) argv.push_back(word.data());
  argv.push_back(nullptr);

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    close(master_);
    if (login_tty(slave) != 0) _exit(126);
    // A shell starts the program with no signal blocked; the break test needs SIGINT to arrive.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.stdin_redirected) Redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    if (!setup.stdout_path.empty()) {
      Redirect(STDOUT_FILENO, setup.stdout_path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
}

TerminalRun::~TerminalRun() {
  if (!ended_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
}

bool TerminalRun::WaitForShown(std::string_view text) {
  return WaitUntil([&] { return shown_.find(text) != std::string::npos; });
}

bool TerminalRun::WaitForKeyRead() {
  return WaitUntil([&] { return (Settings().c_lflag & ICANON) == 0; });
}

void TerminalRun::Watch(int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!ended_ && std::chrono::steady_clock::now() < until) ReadSome(kReadSliceMillis);
}

void TerminalRun::Interrupt() { kill(child_, SIGINT); }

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
  int status = 0;
  waitpid(child_, &status, 0);
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ended_ = true;
}

}  // namespace vestralo::test
