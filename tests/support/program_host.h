// The host of the program under test, for the end-to-end tests that run on Linux against the
// Linux binary and under Wine against the exe (both_hosts/): how that program names a path and
// how finely it keeps a file's time. The test itself runs on Linux either way.
#pragma once

#include <ctime>
#include <string>

namespace vestralo::test {

#ifdef VESTRALO_PROGRAM_ON_WINDOWS
inline constexpr bool kProgramOnWindows = true;
#else
inline constexpr bool kProgramOnWindows = false;
#endif

/// The path as the program under test names it in its report, its journal and on standard
/// error: as it is on Linux; under Wine, on drive Z:, which is the Linux root, with "/" kept.
inline std::string ProgramPath(const std::string& path) {
  return kProgramOnWindows ? "Z:" + path : path;
}

/// The time cut to the grain that the program keeps: nanoseconds on Linux, hundreds of them on
/// Windows, so that a time it puts back is the very time the test gave.
inline struct timespec ProgramGrain(struct timespec time) {
  if (kProgramOnWindows) time.tv_nsec -= time.tv_nsec % 100;
  return time;
}

}  // namespace vestralo::test
