// The Windows host errors (Win32 error codes, the DOS extended errors' family): the one table to
// the error numbers that the file services raise, the words, and the kinds that callers treat
// apart.
#pragma once

#include <optional>
#include <string>

#include "base/run_error.h"
#include "platform/platform.h"

namespace vestralo {

/// Two Win32 errors newer than the cross compiler's headers: the platform gives them for a
/// reparse point that it does not follow and for a directory where a file is wanted.
inline constexpr int kErrorStoppedOnSymlink = 681;       // ERROR_STOPPED_ON_SYMLINK
inline constexpr int kErrorDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED

/// As `Platform::ErrorNumberOf`, for a Win32 error code.
std::optional<ErrorNumber> WindowsErrorNumber(int host_error, HostCall call);
/// As `Platform::ErrorWords`: the host's own text for the code, without its final full stop.
std::string WindowsErrorWords(int host_error);
/// As `Platform::KindOf`.
HostErrorKind WindowsErrorKind(int host_error);
/// As `Platform::ErrorOfKind`.
int WindowsErrorOfKind(HostErrorKind kind);

}  // namespace vestralo
