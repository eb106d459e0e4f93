#include "platform/windows_host_errors.h"

#include <windows.h>

#include <array>
#include <initializer_list>
#include <string_view>

#include "platform/windows_platform.h"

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
  DWORD host_error;
  ErrorNumber number;
  unsigned calls;  // the calls in which the Win32 error means that number
};

// The Win32 errors are the DOS extended errors' own family: most keep the meaning and the
// number that DOS gave them.
constexpr std::array<Row, 30> kRows = {{
    // The critical errors.
    {ERROR_WRITE_PROTECT, PermissionDenied, kEveryCall},   // write-protected disk
    {ERROR_INVALID_DRIVE, DeviceUnavailable, kEveryCall},  // unknown unit
    {ERROR_BAD_UNIT, DeviceUnavailable, kEveryCall},
    {ERROR_DEV_NOT_EXIST, DeviceUnavailable, kEveryCall},
    {ERROR_NOT_READY, DiskNotReady, kEveryCall},     // drive not ready
    {ERROR_WRONG_DISK, DiskMediaError, kEveryCall},  // unknown media type
    {ERROR_UNRECOGNIZED_MEDIA, DiskMediaError, kEveryCall},
    {ERROR_CRC, DeviceIoError, kEveryCall},  // general failure
    {ERROR_SEEK, DeviceIoError, kEveryCall},
    {ERROR_SECTOR_NOT_FOUND, DeviceIoError, kEveryCall},
    {ERROR_WRITE_FAULT, DeviceIoError, kEveryCall},
    {ERROR_READ_FAULT, DeviceIoError, kEveryCall},
    {ERROR_GEN_FAILURE, DeviceIoError, kEveryCall},
    {ERROR_IO_DEVICE, DeviceIoError, kEveryCall},
    {ERROR_NETNAME_DELETED, DeviceIoError, kEveryCall},
    {ERROR_UNEXP_NET_ERR, DeviceIoError, kEveryCall},
    // The ordinary failures.
    {ERROR_DISK_FULL, DiskFull, Calls({Write, Close})},
    {ERROR_HANDLE_DISK_FULL, DiskFull, Calls({Write, Close})},
    {ERROR_FILE_TOO_LARGE, DiskFull, Calls({Write, Close})},
    {ERROR_TOO_MANY_OPEN_FILES, TooManyFiles, Calls({Open, List})},
    {ERROR_NOT_ENOUGH_MEMORY, OutOfMemory, Calls({Open, List})},
    {ERROR_OUTOFMEMORY, OutOfMemory, Calls({Open, List})},
    {ERROR_NO_SYSTEM_RESOURCES, OutOfMemory, Calls({Open, List})},
    {ERROR_SHARING_VIOLATION, PermissionDenied, Calls({Open, Read, Write, Close})},
    {ERROR_LOCK_VIOLATION, PermissionDenied, Calls({Open, Read, Write, Close})},
    {ERROR_DIRECTORY, PathNotFound, Calls({Open})},
    {ERROR_FILE_NOT_FOUND, FileNotFound, Calls({Open})},
    {ERROR_PATH_NOT_FOUND, FileNotFound, Calls({Open})},
    {ERROR_INVALID_NAME, FileNotFound, Calls({Open})},
    {ERROR_BAD_NETPATH, FileNotFound, Calls({Open})},
}};

}  // namespace

std::optional<ErrorNumber> WindowsErrorNumber(int host_error, HostCall call) {
  for (const Row& row : kRows) {
    if (row.host_error == static_cast<DWORD>(host_error) && (row.calls & Calls({call})) != 0) {
      return row.number;
    }
  }
  if (call == List || call == DateTime) return std::nullopt;
  return PathFileAccessError;
}

std::string WindowsErrorWords(int host_error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(host_error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "error " + std::to_string(host_error);
  std::wstring_view words(text, length);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.remove_suffix(1);
  }
  std::string utf8 = Utf8Of(words);
  LocalFree(text);
  return utf8;
}

HostErrorKind WindowsErrorKind(int host_error) {
  switch (static_cast<DWORD>(host_error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return HostErrorKind::Missing;
    case ERROR_DIRECTORY:
      return HostErrorKind::NotADirectory;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return HostErrorKind::Locked;
    case kErrorStoppedOnSymlink:
      return HostErrorKind::IsALink;
    case kErrorDirectoryNotSupported:
      return HostErrorKind::IsADirectory;
    case ERROR_ACCESS_DENIED:
      return HostErrorKind::AccessRefused;
    default:
      return HostErrorKind::Other;
  }
}

}  // namespace vestralo
