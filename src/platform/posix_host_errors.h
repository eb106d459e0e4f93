// The POSIX host errors (errno): the one table to the error numbers that the file services
// raise, the one to words, and the kinds that callers treat apart.
#pragma once

#include <optional>
#include <string>

#include "base/run_error.h"
#include "platform/platform.h"

namespace vestralo {

/// As `Platform::ErrorNumberOf`, for an errno.
std::optional<ErrorNumber> PosixErrorNumber(int host_error, HostCall call);
/// As `Platform::ErrorWords`: the host's own text for the errno.
std::string PosixErrorWords(int host_error);
/// As `Platform::KindOf`.
HostErrorKind PosixErrorKind(int host_error);
/// As `Platform::ErrorOfKind`.
int PosixErrorOfKind(HostErrorKind kind);

}  // namespace vestralo
