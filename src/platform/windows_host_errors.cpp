#include "platform/windows_host_errors.h"

#include <windows.h>

#include <array>
#include <string_view>

#include "platform/host_error_table.h"
#include "platform/windows_platform.h"

namespace vestralo {

namespace {

using enum HostCall;
using enum ErrorNumber;

// The Win32 errors are the DOS extended errors' own family: most keep the meaning and the
// number that DOS gave them.
constexpr std::array<HostErrorRow, 30> kRows = {{
    // The critical errors.
    {ERROR_WRITE_PROTECT, PermissionDenied, kEveryHostCall},   // write-protected disk
    {ERROR_INVALID_DRIVE, DeviceUnavailable, kEveryHostCall},  // unknown unit
    {ERROR_BAD_UNIT, DeviceUnavailable, kEveryHostCall},
    {ERROR_DEV_NOT_EXIST, DeviceUnavailable, kEveryHostCall},
    {ERROR_NOT_READY, DiskNotReady, kEveryHostCall},     // drive not ready
    {ERROR_WRONG_DISK, DiskMediaError, kEveryHostCall},  // unknown media type
    {ERROR_UNRECOGNIZED_MEDIA, DiskMediaError, kEveryHostCall},
    {ERROR_CRC, DeviceIoError, kEveryHostCall},  // general failure
    {ERROR_SEEK, DeviceIoError, kEveryHostCall},
    {ERROR_SECTOR_NOT_FOUND, DeviceIoError, kEveryHostCall},
    {ERROR_WRITE_FAULT, DeviceIoError, kEveryHostCall},
    {ERROR_READ_FAULT, DeviceIoError, kEveryHostCall},
    {ERROR_GEN_FAILURE, DeviceIoError, kEveryHostCall},
    {ERROR_IO_DEVICE, DeviceIoError, kEveryHostCall},
    {ERROR_NETNAME_DELETED, DeviceIoError, kEveryHostCall},
    {ERROR_UNEXP_NET_ERR, DeviceIoError, kEveryHostCall},
    // The ordinary failures.
    {ERROR_DISK_FULL, DiskFull, HostCalls({Write, Close})},
    {ERROR_HANDLE_DISK_FULL, DiskFull, HostCalls({Write, Close})},
    {ERROR_FILE_TOO_LARGE, DiskFull, HostCalls({Write, Close})},
    {ERROR_TOO_MANY_OPEN_FILES, TooManyFiles, HostCalls({Open, List})},
    {ERROR_NOT_ENOUGH_MEMORY, OutOfMemory, HostCalls({Open, List})},
    {ERROR_OUTOFMEMORY, OutOfMemory, HostCalls({Open, List})},
    {ERROR_NO_SYSTEM_RESOURCES, OutOfMemory, HostCalls({Open, List})},
    {ERROR_SHARING_VIOLATION, PermissionDenied, HostCalls({Open, Read, Write, Close})},
    {ERROR_LOCK_VIOLATION, PermissionDenied, HostCalls({Open, Read, Write, Close})},
    {ERROR_DIRECTORY, PathNotFound, HostCalls({Open})},
    {ERROR_FILE_NOT_FOUND, FileNotFound, HostCalls({Open})},
    {ERROR_PATH_NOT_FOUND, FileNotFound, HostCalls({Open})},
    {ERROR_INVALID_NAME, FileNotFound, HostCalls({Open})},
    {ERROR_BAD_NETPATH, FileNotFound, HostCalls({Open})},
}};

// The kinds that callers treat apart; the first row of a kind is the error the platform's own
// rules raise for it.
constexpr std::array<HostErrorKindRow, 13> kKinds = {{
    {ERROR_FILE_NOT_FOUND, HostErrorKind::Missing},
    {ERROR_PATH_NOT_FOUND, HostErrorKind::Missing},
    {ERROR_INVALID_NAME, HostErrorKind::Missing},
    {ERROR_BAD_NETPATH, HostErrorKind::Missing},
    {ERROR_DIRECTORY, HostErrorKind::NotADirectory},
    {ERROR_SHARING_VIOLATION, HostErrorKind::Locked},
    {ERROR_LOCK_VIOLATION, HostErrorKind::Locked},
    {kErrorStoppedOnSymlink, HostErrorKind::IsALink},
    {kErrorDirectoryNotSupported, HostErrorKind::IsADirectory},
    {ERROR_ACCESS_DENIED, HostErrorKind::AccessRefused},
    {ERROR_TOO_MANY_LINKS, HostErrorKind::SeveralNames},
    {ERROR_WRITE_PROTECT, HostErrorKind::ReadOnlyVolume},
    {ERROR_OPERATION_ABORTED, HostErrorKind::Interrupted},
}};

}  // namespace

std::optional<ErrorNumber> WindowsErrorNumber(int host_error, HostCall call) {
  return LookUpHostError(kRows, host_error, call);
}

std::string WindowsErrorWords(int host_error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
  // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves marks such as %1 as
  // they are, since no arguments are passed to fill them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(host_error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code without a system text still gets words: 99999 would give "error 99999". Nothing was
  // allocated on this path, so there is nothing to free.
  if (length == 0) return "error " + std::to_string(host_error);
  std::wstring_view words(text, length);
  // System messages usually end in a full stop and a line break, so "Access is denied.\r\n" loses
  // \n, \r and the stop in turn. The empty check comes first because back() on an empty view is
  // undefined.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.remove_suffix(1);
  }
  // The view points into the system's buffer, so the conversion has to come before LocalFree.
  std::string utf8 = Utf8Of(words);
  LocalFree(text);
  return utf8;
}

HostErrorKind WindowsErrorKind(int host_error) { return KindOfHostError(kKinds, host_error); }

int WindowsErrorOfKind(HostErrorKind kind) {
  return HostErrorOfKind(kKinds, kind, ERROR_GEN_FAILURE);
}

}  // namespace vestralo
