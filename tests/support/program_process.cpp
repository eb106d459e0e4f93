#include "support/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace vestralo::test {

namespace {

// A field of the process's status, such as "SigCgt:"; empty when there is none.
std::string StatusField(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return line.substr(field.size());
  }
  return {};
}

// Whether the process has a handler for the signal.
bool Catches(pid_t pid, int signal) {
  std::string mask = StatusField(pid, "SigCgt:");
  return !mask.empty() && (std::stoull(mask, nullptr, 16) >> (signal - 1) & 1) != 0;
}

}  // namespace

ProgramProcess::ProgramProcess(const std::vector<std::string>& words, const std::string& directory,
                               const ProcessSetup& setup) {
  std::vector<std::string> argv_words = {VESTRALO_BINARY};
  argv_words.insert(argv_words.end(), words.begin(), words.end());
  std::vector<char*> argv;
  argv.reserve(argv_words.size() + 1);
  for (std::string& word : argv_words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view word = *entry;
    std::string_view name = word.substr(0, word.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : setup.environment) {
      replaced |= !name.empty() && added.starts_with(name);
    }
    if (!replaced) env_words.emplace_back(word);
  }
  env_words.insert(env_words.end(), setup.environment.begin(), setup.environment.end());
  std::vector<char*> envp;
  envp.reserve(env_words.size() + 1);
  for (std::string& word : env_words) envp.push_back(word.data());
  envp.push_back(nullptr);

  std::vector<std::string> components;
  for (std::size_t start = 0; start < directory.size();) {
    std::size_t end = std::min(directory.find('/', start), directory.size());
    if (end > start) components.push_back(directory.substr(start, end - start));
    start = end + 1;
  }

  // The child reports a failed start through the exec pipe; its closing on exec says all went
  // well.
  int out_pipe[2];
  int err_pipe[2];
  int exec_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(exec_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    auto fail = [&exec_pipe] {
      int error = errno;
      (void)!write(exec_pipe[1], &error, sizeof error);
      _exit(127);
    };
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit file_size = {setup.file_size_limit, setup.file_size_limit};
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0 ||
        setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
      fail();
    }
    if (directory.starts_with('/') && chdir("/") != 0) fail();
    for (const std::string& component : components) {
      if (chdir(component.c_str()) != 0) fail();
    }
    execve(argv[0], argv.data(), envp.data());
    fail();
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(exec_pipe[1]);
  drain_ = std::thread(DrainPipes, out_pipe[0], err_pipe[0], std::ref(result_));
  int error = 0;
  ssize_t got;
  while ((got = read(exec_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  if (got > 0) {
    Wait();
    throw std::runtime_error("the program could not be started: errno " + std::to_string(error));
  }
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

bool ProgramProcess::AwaitInterruptHandler() {
  for (;;) {
    if (Ended()) return false;
    if (Catches(pid_, SIGINT)) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

void ProgramProcess::Signal(int signal) { kill(pid_, signal); }

bool ProgramProcess::Ended() const {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

ProgramResult ProgramProcess::Wait(std::chrono::seconds guard) {
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
    // The peak of the program's own memory: the rusage figure would also count the test's
    // memory, which the child holds from the fork until the exec.
    std::string peak = StatusField(pid_, "VmHWM:");
    if (!peak.empty()) peak_rss_kib_ = std::max(peak_rss_kib_, std::stol(peak));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  drain_.join();
  result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result_;
}

}  // namespace vestralo::test
