// Raising an error: every failure leaves the step in progress at once and continues at the
// run's one error report.
#pragma once

#include <cstdint>
#include <string>

namespace vestralo {

/// Error numbers of 256 and above mark the break stop and internal failures; they never reach
/// the error report.
constexpr int kBreakMark = 0x100;

/// What travels from the failing step to the error report.
struct RunError {
  int number;
  /// Where the failing operation would have returned to, for the fatal path's message.
  const void* place;
  /// The host path of the file or directory concerned, where there is one.
  std::string path = {};
};

/// Thrown to end the run; the end-of-run sequence follows.
struct RunEnded {};

/// Raises the error, with the host path concerned where there is one; never returns to its
/// caller.
[[noreturn]] [[gnu::noinline]] void RaiseError(int number, std::string path = {});

}  // namespace vestralo
