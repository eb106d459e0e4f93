// Raising an error: every failure leaves the step in progress at once and continues at the
// run's one error report.
#pragma once

#include <cstdint>

namespace vestralo {

/// Error numbers of 256 and above mark the break stop and internal failures; they never reach
/// the error report.
constexpr int kBreakMark = 0x100;

/// What travels from the failing step to the error report.
struct RunError {
  int number;
  /// Where the failing operation would have returned to, for the fatal path's message.
  const void* place;
};

/// Thrown to end the run; the end-of-run sequence follows.
struct RunEnded {};

/// Raises the error; never returns to its caller.
[[noreturn]] [[gnu::noinline]] void RaiseError(int number);

}  // namespace vestralo
