// Running the built program the way a user does, in a directory of its own, and looking at
// every byte it wrote and left behind.
#pragma once

#include <string>
#include <vector>

#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {

struct ProgramResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int exit_code = -1;
};

struct ProgramSetup {
  std::vector<std::string> environment;  // NAME=VALUE pairs that replace or add to the test's
  std::string stdin_path = "/dev/null";
  std::string stdout_path;  // when set, standard output goes there instead of a pipe
  int stdout_fd = -1;       // when set, standard output is this descriptor instead of a pipe
  std::vector<std::string> command_prefix;  // words run before the program, such as fiu-run
};

/// Reads standard output and standard error of a program from their pipes until both close.
void DrainPipes(int out_fd, int err_fd, ProgramResult& result);

/// Runs the program (VESTRALO_BINARY) with the words in the directory and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory,
                         const ProgramSetup& setup = {});

}  // namespace vestralo::test
