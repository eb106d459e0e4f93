/*
 * Keeps the program running beside the test: a thread of its own empties the output pipes, so that
 * a full pipe does not stall the program while the test signals or holds it. Wait lets a held
 * program go, watches it to its end, reaps it and joins the thread, and only then is the result
 * complete. The destructor does the same after a kill when Wait was not called.
 */
#include "support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace

ProgramProcess::ProgramProcess(const std::vector<std::string>& words, const std::string& directory,
                               const LaunchOptions& options) {
  int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(),
                O_RDONLY | O_CLOEXEC);
  int out_pipe[2];
  int err_pipe[2];
  if (in < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  Launch launch;
  launch.words = words;
  launch.directory = directory;
  launch.options = options;
  launch.handles[0] = in;
  launch.handles[1] = out_pipe[1];
  launch.handles[2] = err_pipe[1];
  try {
    child_.emplace(launch);
  } catch (...) {
    for (int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    throw;
  }
  // The thread sees the end of a pipe only when no write end is left open, so the test's copies
  // close here; DrainPipes closes the read ends.
  for (int fd : {in, out_pipe[1], err_pipe[1]}) close(fd);
  drain_ = std::thread(DrainPipes, out_pipe[0], err_pipe[0], std::ref(result_));
}

ProgramProcess::~ProgramProcess() {
  // A thread still to be joined means that Wait has not finished.
  if (drain_.joinable()) {
    child_->Signal(SIGKILL);
    Wait();
  }
}

bool ProgramProcess::CatchesInterrupt() const {
  std::string mask = StatusField(child_->pid(), "SigCgt:");
  // The mask is hexadecimal, with bit n - 1 for signal n. SIGINT is 2, so 4002 shifted right by 1
  // is 2001, whose low bit says that it is caught.
  return !mask.empty() && (std::stoull(mask, nullptr, 16) >> (SIGINT - 1) & 1) != 0;
}

void ProgramProcess::Signal(int signal) { child_->Signal(signal); }

bool ProgramProcess::Ended() const { return child_->Ended(); }

ProgramResult ProgramProcess::Wait(std::chrono::seconds guard) {
  child_->Release();
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (!child_->Ended()) {
    if (std::chrono::steady_clock::now() > deadline) child_->Signal(SIGKILL);
    // The peak of the program's own memory: the rusage figure would also count the test's
    // memory, which the child holds from the fork until the exec.
    std::string peak = StatusField(child_->pid(), "VmHWM:");
    // A program that has ended but is not reaped has no such field, so the last peak seen stays.
    if (!peak.empty()) peak_rss_kib_ = std::max(peak_rss_kib_, std::stol(peak));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  int exit_code = child_->Reap();
  drain_.join();
  result_.exit_code = exit_code;
  return result_;
}

}  // namespace vestralo::test
