// Asking Windows itself, from the Wine runs' Linux side: a path in Windows' own form, and what
// wine_helper.exe (tests/windows) answers. Only the Wine runs program, which knows the helper's
// place (VESTRALO_WINE_HELPER), includes this.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vestralo::test {

/// The path as Windows names it: Wine shows the Linux root as drive Z:.
inline std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

/// What wine_helper.exe printed for the words; a failure of its own fails the test.
inline std::string Helper(const std::vector<std::string>& words) {
  LaunchOptions options;
  options.program = VESTRALO_WINE_HELPER;
  ProgramResult result = RunProgram(words, "/", options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

}  // namespace vestralo::test
