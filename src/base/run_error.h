// Raising an error: every failure leaves the step in progress at once and continues at the
// run's one error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vestralo {

/// The error numbers that the run raises, each with its text as the fatal path shows it, in one
/// list: ERROR(name, number, text). Each becomes the exit code of a run that its error report
/// ends.
// clang-format off
#define VESTRALO_ERROR_NUMBERS(ERROR)                          \
  ERROR(IllegalFunctionCall, 5, "Illegal function call")       \
  ERROR(Overflow, 6, "Overflow")                               \
  ERROR(OutOfMemory, 7, "Out of memory")                       \
  ERROR(DivisionByZero, 11, "Division by zero")                \
  ERROR(TypeMismatch, 13, "Type mismatch")                     \
  ERROR(OutOfStringSpace, 14, "Out of string space")           \
  ERROR(DeviceFault, 25, "Device fault")                       \
  ERROR(BadFileNameOrNumber, 52, "Bad file name or number")    \
  ERROR(FileNotFound, 53, "File not found")                    \
  ERROR(FileAlreadyOpen, 55, "File already open")              \
  ERROR(DeviceIoError, 57, "Device I/O error")                 \
  ERROR(DiskFull, 61, "Disk full")                             \
  ERROR(BadRecordNumber, 63, "Bad record number")              \
  ERROR(BadFileName, 64, "Bad file name")                      \
  ERROR(TooManyFiles, 67, "Too many files")                    \
  ERROR(DeviceUnavailable, 68, "Device unavailable")           \
  ERROR(PermissionDenied, 70, "Permission denied")             \
  ERROR(DiskNotReady, 71, "Disk not ready")                    \
  ERROR(DiskMediaError, 72, "Disk-media error")                \
  ERROR(FeatureUnavailable, 73, "Feature unavailable")         \
  ERROR(PathFileAccessError, 75, "Path/File access error")     \
  ERROR(PathNotFound, 76, "Path not found")
// clang-format on

enum class ErrorNumber : int {
#define VESTRALO_ERROR_ENUMERATOR(name, number, text) name = number,
  VESTRALO_ERROR_NUMBERS(VESTRALO_ERROR_ENUMERATOR)
#undef VESTRALO_ERROR_ENUMERATOR
};

/// The text of the error number; "Unprintable error" for a number without one.
std::string_view ErrorMessage(int number);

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
  /// Why the host refused, in words, where the error number does not say it.
  std::string why = {};
};

/// Raises the error, with the host path concerned where there is one and why the host refused
/// where the number does not say it; never returns to its caller.
[[noreturn]] [[gnu::noinline]] void RaiseError(ErrorNumber number, std::string path = {},
                                               std::string why = {});

}  // namespace vestralo
