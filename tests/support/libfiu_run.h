// Running the built program under fiu-run (libfiu), so that a system call fails in the real
// binary with the errno a test pins.
#pragma once

#include <string>
#include <vector>

#include "support/program_run.h"

namespace vestralo::test {

/// Whether the program is found on PATH.
bool OnPath(const std::string& program);

/// Runs the program under fiu-run with the failure point enabled; the program itself is left
/// alone by everything but the point.
class LibfiuRun {
 public:
  LibfiuRun();

  ProgramResult Run(const std::string& command, const std::string& directory,
                    const std::vector<std::string>& words = {}) const;

 private:
  TempDir suppressions_;
};

}  // namespace vestralo::test
