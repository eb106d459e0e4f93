// Running the built program the way a user does, in a directory of its own, and looking at
// every byte it wrote and left behind. The Windows test program starts the exe on pipes alone
// (windows/program_run.cpp).
#pragma once

#include <string>
#include <vector>

#ifndef _WIN32
#include "support/program_launch.h"
#endif
#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {

struct ProgramResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int exit_code = -1;
};

#ifdef _WIN32
/// Runs the program (VESTRALO_BINARY, the exe) with the words in the directory and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory);
#else
/// Reads standard output and standard error of a program from their pipes until both close.
void DrainPipes(int out_fd, int err_fd, ProgramResult& result);

/// Runs the program (VESTRALO_BINARY) with the words in the directory and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory,
                         const LaunchOptions& options = {});
#endif

}  // namespace vestralo::test
