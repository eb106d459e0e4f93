// Running the built program the way a user does, in a directory of its own, and looking at
// every byte it wrote and left behind.
#pragma once

#include <string>
#include <vector>

#include "support/program_launch.h"
#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {

struct ProgramResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int exit_code = -1;
};

/// Reads standard output and standard error of a program from their pipes until both close.
void DrainPipes(int out_fd, int err_fd, ProgramResult& result);

/// Runs the program (VESTRALO_BINARY) with the words in the directory and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory,
                         const LaunchOptions& options = {});

}  // namespace vestralo::test
