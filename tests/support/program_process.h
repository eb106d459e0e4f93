// The built program as a process that a test can signal while it runs, hold at chosen system
// calls, hold to resource limits and measure: for breaks at chosen moments, faults the kernel
// makes for real, and peak memory.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/program_launch.h"
#include "support/program_run.h"

namespace vestralo::test {

class ProgramProcess {
 public:
  /// Starts the program (VESTRALO_BINARY) with the words in the directory, standard input as
  /// the options say and standard output and error on pipes; returns once it is executing. The
  /// directory is entered one component at a time, so it may lie beyond the host's path limit.
  ProgramProcess(const std::vector<std::string>& words, const std::string& directory,
                 const LaunchOptions& options = {});
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  /// Whether the program has a handler for SIGINT now.
  bool CatchesInterrupt() const;
  void Signal(int signal);
  /// Whether the program has ended (it is not reaped yet).
  bool Ended() const;
  /// The program, to hold a traced one at its system calls.
  Child& child() { return *child_; }
  /// Waits for the end: the output, and the exit code (128 + the signal for a killed program).
  /// A program still running after the guard is killed, a guard against hangs only.
  ProgramResult Wait(std::chrono::seconds guard = std::chrono::seconds(300));
  /// The program's peak resident set in KiB, as last seen while Wait watched it run.
  long peak_rss_kib() const { return peak_rss_kib_; }

 private:
  std::optional<Child> child_;
  std::thread drain_;  // reads both pipes until the program closes them
  ProgramResult result_;
  long peak_rss_kib_ = 0;
};

}  // namespace vestralo::test
