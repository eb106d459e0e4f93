#include "platform/posix_host_errors.h"

#include <array>
#include <cerrno>
#include <initializer_list>
#include <system_error>

namespace vestralo {

namespace {

using enum HostCall;
using enum ErrorNumber;

constexpr unsigned Calls(std::initializer_list<HostCall> calls) {
  unsigned mask = 0;
  for (HostCall call : calls) mask |= 1U << static_cast<unsigned>(call);
  return mask;
}

constexpr unsigned kEveryCall = ~0U;

struct Row {
  int host_error;
  ErrorNumber number;
  unsigned calls;  // the calls in which the errno means that number
};

constexpr std::array<Row, 20> kRows = {{
    // The critical errors.
    {EROFS, PermissionDenied, kEveryCall},   // write-protected disk
    {ENXIO, DeviceUnavailable, kEveryCall},  // unknown unit
    {ENODEV, DeviceUnavailable, kEveryCall},
    {ENOMEDIUM, DiskNotReady, kEveryCall},      // drive not ready
    {EMEDIUMTYPE, DiskMediaError, kEveryCall},  // unknown media type
    {EIO, DeviceIoError, kEveryCall},           // general failure
    {EREMOTEIO, DeviceIoError, kEveryCall},
    {EUCLEAN, DeviceIoError, kEveryCall},
    {ESTALE, DeviceIoError, kEveryCall},
    {ENOTCONN, DeviceIoError, kEveryCall},
    {ETIMEDOUT, DeviceIoError, kEveryCall},
    // The ordinary failures.
    {ENOSPC, DiskFull, Calls({Write, Close})},
    {EDQUOT, DiskFull, Calls({Write, Close})},
    {EFBIG, DiskFull, Calls({Write, Close})},
    {EMFILE, TooManyFiles, Calls({Open, List})},
    {ENFILE, TooManyFiles, Calls({Open, List})},
    {ENOMEM, OutOfMemory, Calls({Open, List})},
    {EWOULDBLOCK, PermissionDenied,
     Calls({Open, Read, Write, Close})},  // a lock another process holds
    {ENOTDIR, PathNotFound, Calls({Open})},
    {ENOENT, FileNotFound, Calls({Open})},
}};

}  // namespace

std::optional<ErrorNumber> PosixErrorNumber(int host_error, HostCall call) {
  for (const Row& row : kRows) {
    if (row.host_error == host_error && (row.calls & Calls({call})) != 0) return row.number;
  }
  if (call == List || call == DateTime) return std::nullopt;
  return PathFileAccessError;
}

std::string PosixErrorWords(int host_error) { return std::generic_category().message(host_error); }

HostErrorKind PosixErrorKind(int host_error) {
  switch (host_error) {
    case ENOENT:
      return HostErrorKind::Missing;
    case ENOTDIR:
      return HostErrorKind::NotADirectory;
    case EWOULDBLOCK:
      return HostErrorKind::Locked;
    case ELOOP:
      return HostErrorKind::IsALink;
    case EISDIR:
      return HostErrorKind::IsADirectory;
    case EACCES:
      return HostErrorKind::AccessRefused;
    default:
      return HostErrorKind::Other;
  }
}

}  // namespace vestralo
