#include "platform/posix_host_errors.h"

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/host_error_table.h"

namespace vestralo {

namespace {

using enum HostCall;
using enum ErrorNumber;

// The size must follow the rows: too small does not compile, too large leaves blank rows at the
// end.
constexpr std::array<HostErrorRow, 20> kRows = {{
    // The critical errors.
    {EROFS, PermissionDenied, kEveryHostCall},   // write-protected disk
    {ENXIO, DeviceUnavailable, kEveryHostCall},  // unknown unit
    {ENODEV, DeviceUnavailable, kEveryHostCall},
    {ENOMEDIUM, DiskNotReady, kEveryHostCall},      // drive not ready
    {EMEDIUMTYPE, DiskMediaError, kEveryHostCall},  // unknown media type
    {EIO, DeviceIoError, kEveryHostCall},           // general failure
    {EREMOTEIO, DeviceIoError, kEveryHostCall},
    {EUCLEAN, DeviceIoError, kEveryHostCall},
    {ESTALE, DeviceIoError, kEveryHostCall},
    {ENOTCONN, DeviceIoError, kEveryHostCall},
    {ETIMEDOUT, DeviceIoError, kEveryHostCall},
    // The ordinary failures.
    {ENOSPC, DiskFull, HostCalls({Write, Close})},
    {EDQUOT, DiskFull, HostCalls({Write, Close})},
    {EFBIG, DiskFull, HostCalls({Write, Close})},
    {EMFILE, TooManyFiles, HostCalls({Open, List})},
    {ENFILE, TooManyFiles, HostCalls({Open, List})},
    {ENOMEM, OutOfMemory, HostCalls({Open, List})},
    {EWOULDBLOCK, PermissionDenied,
     HostCalls({Open, Read, Write, Close})},  // a lock another process holds
    {ENOTDIR, PathNotFound, HostCalls({Open})},
    {ENOENT, FileNotFound, HostCalls({Open})},
}};

// The kinds that callers treat apart; the first row of a kind is the error the platform's own
// rules raise for it.
constexpr std::array<HostErrorKindRow, 10> kKinds = {{
    {ENOENT, HostErrorKind::Missing},
    {ENOTDIR, HostErrorKind::NotADirectory},
    {EWOULDBLOCK, HostErrorKind::Locked},
    {ELOOP, HostErrorKind::IsALink},
    {EISDIR, HostErrorKind::IsADirectory},
    {EACCES, HostErrorKind::AccessRefused},
    {EMLINK, HostErrorKind::SeveralNames},
    {EROFS, HostErrorKind::ReadOnlyVolume},
    {EPERM, HostErrorKind::Immutable},  // what an open for writing meets of such a file
    {EINTR, HostErrorKind::Interrupted},
}};

}  // namespace

std::optional<ErrorNumber> PosixErrorNumber(int host_error, HostCall call) {
  return LookUpHostError(kRows, host_error, call);
}

std::string PosixErrorWords(int host_error) { return std::generic_category().message(host_error); }

HostErrorKind PosixErrorKind(int host_error) { return KindOfHostError(kKinds, host_error); }

int PosixErrorOfKind(HostErrorKind kind) { return HostErrorOfKind(kKinds, kind, EIO); }

}  // namespace vestralo
