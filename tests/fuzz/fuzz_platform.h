// The host services for a whole run inside a fuzz target: the real ones, with the console
// captured, neither standard handle a terminal, no break request, and the working directory
// that the target names.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix_platform.h"

namespace vestralo::fuzz {

class FuzzPlatform : public PosixPlatform {
 public:
  explicit FuzzPlatform(std::string working_directory)
      : working_directory_(std::move(working_directory)) {}

  std::string out;  // everything written to standard output

  bool StdoutIsTerminal() override { return false; }
  bool StdinIsTerminal() override { return false; }
  int WriteStdout(std::string_view bytes) override {
    out += bytes;
    return 0;
  }
  bool TakeBreakRequest() override { return false; }
  std::string DriveDirectory(int drive, int& error) override {
    if (drive != CurrentDrive()) return PosixPlatform::DriveDirectory(drive, error);
    error = 0;
    return working_directory_;
  }

 private:
  std::string working_directory_;
};

}  // namespace vestralo::fuzz
