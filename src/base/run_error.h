// Raising an error: every failure leaves the step in progress at once and continues at the
// run's one error report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestralo {

/// The error numbers that the run raises. Each becomes the exit code of a run that its error
/// report ends.
enum class ErrorNumber : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  DivisionByZero = 11,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  DeviceFault = 25,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  DiskFull = 61,
  BadRecordNumber = 63,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  FeatureUnavailable = 73,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

struct ErrorText {
  ErrorNumber number;
  std::string_view text;
};

/// The texts of the error numbers, as the fatal path shows them.
inline constexpr std::array<ErrorText, 22> kErrorTexts = {{
    {ErrorNumber::IllegalFunctionCall, "Illegal function call"},
    {ErrorNumber::Overflow, "Overflow"},
    {ErrorNumber::OutOfMemory, "Out of memory"},
    {ErrorNumber::DivisionByZero, "Division by zero"},
    {ErrorNumber::TypeMismatch, "Type mismatch"},
    {ErrorNumber::OutOfStringSpace, "Out of string space"},
    {ErrorNumber::DeviceFault, "Device fault"},
    {ErrorNumber::BadFileNameOrNumber, "Bad file name or number"},
    {ErrorNumber::FileNotFound, "File not found"},
    {ErrorNumber::FileAlreadyOpen, "File already open"},
    {ErrorNumber::DeviceIoError, "Device I/O error"},
    {ErrorNumber::DiskFull, "Disk full"},
    {ErrorNumber::BadRecordNumber, "Bad record number"},
    {ErrorNumber::BadFileName, "Bad file name"},
    {ErrorNumber::TooManyFiles, "Too many files"},
    {ErrorNumber::DeviceUnavailable, "Device unavailable"},
    {ErrorNumber::PermissionDenied, "Permission denied"},
    {ErrorNumber::DiskNotReady, "Disk not ready"},
    {ErrorNumber::DiskMediaError, "Disk-media error"},
    {ErrorNumber::FeatureUnavailable, "Feature unavailable"},
    {ErrorNumber::PathFileAccessError, "Path/File access error"},
    {ErrorNumber::PathNotFound, "Path not found"},
}};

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
};

/// Raises the error, with the host path concerned where there is one; never returns to its
/// caller.
[[noreturn]] [[gnu::noinline]] void RaiseError(ErrorNumber number, std::string path = {});

}  // namespace vestralo
