#include "platform/windows_platform.h"

// clang-format off: windows.h first, the others need its types.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winternl.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_stamp.h"
#include "platform/full_transfer.h"
#include "platform/windows_host_errors.h"

namespace vestralo {

namespace {

std::atomic<bool> g_break_requested{false};

BOOL WINAPI OnBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_break_requested = true;
  return TRUE;
}

int LastError() { return static_cast<int>(GetLastError()); }

int ErrorOfStatus(NTSTATUS status) { return static_cast<int>(RtlNtStatusToDosError(status)); }

constexpr DWORD kRead = FILE_GENERIC_READ;
constexpr DWORD kReadWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE;

// How much of what is left one read or write call moves: the call counts in a DWORD.
DWORD OneCall(std::size_t left) {
  return static_cast<DWORD>(std::min<std::size_t>(left, 1U << 30));
}

// Where a read or write call on a file starts: its own position, not the handle's.
OVERLAPPED PositionAt(std::int64_t offset) {
  auto at = static_cast<std::uint64_t>(offset);
  OVERLAPPED position = {};
  position.Offset = static_cast<DWORD>(at);
  position.OffsetHigh = static_cast<DWORD>(at >> 32);
  return position;
}

// The code page of the command text's bytes and of the screen: the OEM code page where it has a
// byte for each character (437 on most Western systems, 866, 850, ...); a double-byte one would
// split characters across the report's bytes, so code page 437 stands in for it both ways.
UINT CommandCodePage() {
  UINT oem = GetOEMCP();
  return oem == 932 || oem == 936 || oem == 949 || oem == 950 ? 437 : oem;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Writes all the bytes to a handle that is not a console, unchanged. Returns 0 or a Win32 error.
int WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), OneCall(bytes.size()), &written, nullptr)) {
      return LastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// A console is given the text as UTF-16, so that each glyph shows whatever its code page.
int WriteToConsole(HANDLE console, std::string_view utf8) {
  std::wstring wide = WideOf(utf8);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
    if (!WriteConsoleW(console, rest.data(), size, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    rest.remove_prefix(written);
  }
  return 0;
}

constexpr std::int64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
constexpr std::int64_t kTicksPerSecond = 10000000;

FileFacts FactsOf(const BY_HANDLE_FILE_INFORMATION& info) {
  std::int64_t ticks = (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                        info.ftLastWriteTime.dwLowDateTime) -
                       kUnixEpoch;
  std::int64_t seconds = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  constexpr DWORD kNotRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
          static_cast<std::int64_t>(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
                                    info.nFileSizeLow),
          seconds,
          rest * 100,
          info.nNumberOfLinks,
          (info.dwFileAttributes & kNotRegular) == 0,
          (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The name's long-path form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which takes paths
// past MAX_PATH and passes every name to the file system as it stands.
std::wstring LongPathForm(std::wstring full) {
  if (full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A full path split into its root (the drive "C:" or the share "\\server\share") and the rest
// ("\dir\dir", or "" at the root).
void SplitRoot(std::wstring path, std::wstring& root, std::wstring& rest) {
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path = L"\\\\" + path.substr(8);
  } else if (path.starts_with(L"\\\\?\\")) {
    path = path.substr(4);
  }
  std::size_t root_end = 2;  // "C:"
  if (path.starts_with(L"\\\\")) {
    root_end = path.find(L'\\', 2);
    if (root_end != std::wstring::npos) root_end = path.find(L'\\', root_end + 1);
    if (root_end == std::wstring::npos) root_end = path.size();
  }
  root = path.substr(0, std::min(root_end, path.size()));
  rest = path.substr(root.size());
  if (rest == L"\\") rest.clear();
}

// The process's current directory as Windows keeps it. Returns 0 or a Win32 error.
int ProcessDirectory(std::wstring& path) {
  path.assign(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return LastError();
    if (length < path.size()) {
      path.resize(length);
      return 0;
    }
    path.resize(length);
  }
}

// The current directory of another drive than the working one, which Windows keeps in the
// variable "=X:"; its root where none was set.
std::wstring DriveCurrentDirectory(wchar_t letter) {
  const wchar_t name[] = {L'=', letter, L':', L'\0'};
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetEnvironmentVariableW(name, path.data(), static_cast<DWORD>(path.size()));
  if (length >= path.size()) {
    path.resize(length);
    length = GetEnvironmentVariableW(name, path.data(), static_cast<DWORD>(path.size()));
  }
  if (length == 0 || length >= path.size()) return {letter, L':', L'\\'};
  path.resize(length);
  return path;
}

// Appends the names of the relative path to the full one, a name at a time: "." goes, ".."
// takes the name before it away (never the root).
void AppendNames(std::wstring& full, std::wstring_view relative, std::size_t root_size) {
  while (!relative.empty()) {
    std::size_t end = relative.find(L'\\');
    std::wstring_view name = relative.substr(0, end);
    relative.remove_prefix(end == std::wstring_view::npos ? relative.size() : end + 1);
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      std::size_t last = full.rfind(L'\\');
      full.resize(last == std::wstring::npos || last < root_size ? root_size : last);
      continue;
    }
    if (full.empty() || full.back() != L'\\') full += L'\\';
    full += name;
  }
}

// The drive number of a root: 1 for "A:" to 26 for "Z:", 0 for a share.
int DriveOfRoot(std::wstring_view root) {
  if (root.size() != 2 || root[1] != L':') return 0;
  wchar_t letter = root[0] & ~0x20;  // upper case
  return letter >= L'A' && letter <= L'Z' ? letter - L'A' + 1 : 0;
}

// A Windows path in the host form of the program's paths: UTF-8, with "/" between the names.
std::string HostForm(std::wstring_view path) {
  std::string host = Utf8Of(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

}  // namespace

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

bool OemBytesOf(std::string_view utf8, std::string& bytes) {
  // A system whose OEM code page is UTF-8 has bytes for every character: the text as it is.
  if (GetOEMCP() == CP_UTF8) {
    bytes.assign(utf8);
    return true;
  }
  bytes.clear();
  std::wstring wide = WideOf(utf8);
  if (wide.empty()) return true;
  BOOL defaulted = FALSE;
  UINT page = CommandCodePage();
  int length = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, nullptr, &defaulted);
  // A text that cannot be converted at all is refused too: an empty command text would be a run
  // over every file.
  if (length == 0) return false;
  bytes.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      bytes.data(), length, nullptr, &defaulted);
  return defaulted == FALSE;
}

void PrepareProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : kStandard) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    HANDLE nul =
        CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) SetStdHandle(which, nul);
  }
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

WindowsPlatform::~WindowsPlatform() {
  for (NativeHandle handle : slots_) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

bool WindowsPlatform::StdoutIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool WindowsPlatform::StdinIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool WindowsPlatform::StderrIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

bool WindowsPlatform::StderrIsStdout() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // A process has one console at most.
  if (IsConsole(out) || IsConsole(err)) return IsConsole(out) && IsConsole(err);
  BY_HANDLE_FILE_INFORMATION out_info = {};
  BY_HANDLE_FILE_INFORMATION err_info = {};
  return GetFileInformationByHandle(out, &out_info) && GetFileInformationByHandle(err, &err_info) &&
         out_info.dwVolumeSerialNumber == err_info.dwVolumeSerialNumber &&
         out_info.nFileIndexHigh == err_info.nFileIndexHigh &&
         out_info.nFileIndexLow == err_info.nFileIndexLow;
}

int WindowsPlatform::WriteStdout(std::string_view bytes) {
  // The console layer gives a screen the glyphs in UTF-8 and a stream the report's bytes.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return IsConsole(out) ? WriteToConsole(out, bytes) : WriteAll(out, bytes);
}

std::vector<std::string> WindowsPlatform::HighScreenGlyphs() {
  // What the user typed shows as typed: the screen reads the bytes in the code page that the
  // command text was converted into. A system whose OEM code page is UTF-8 gives the command
  // text as it is, and its screen shows code page 437, as on Linux.
  UINT page = CommandCodePage();
  if (page == 437 || page == CP_UTF8) return {};
  std::vector<std::string> glyphs;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char narrow = static_cast<char>(byte);
    wchar_t wide[2];
    int length = MultiByteToWideChar(page, 0, &narrow, 1, wide, 2);
    glyphs.push_back(length > 0 ? Utf8Of({wide, static_cast<std::size_t>(length)}) : "?");
  }
  return glyphs;
}

void WindowsPlatform::WriteStderr(std::string_view bytes) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(err)) {
    WriteToConsole(err, bytes);
  } else {
    WriteAll(err, bytes);
  }
}

void WindowsPlatform::DiscardTypeAhead() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(in)) FlushConsoleInputBuffer(in);
}

void WindowsPlatform::Pause() { Sleep(100); }

void WindowsPlatform::WaitForKey() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) {
    char key;
    DWORD got = 0;
    ReadFile(in, &key, 1, &got, nullptr);
    return;
  }
  // The console's input records are read as they come, so nothing is echoed; a key that only
  // shifts another is no key of its own.
  for (;;) {
    INPUT_RECORD record = {};
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) return;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL) continue;
    return;
  }
}

std::int64_t WindowsPlatform::MonotonicMillis() {
  return static_cast<std::int64_t>(GetTickCount64());
}

bool WindowsPlatform::TakeBreakRequest() { return g_break_requested.exchange(false); }

std::size_t WindowsPlatform::PathLimit() {
  // The long-path form takes 32767 UTF-16 units; its prefix and the drive come off that.
  return 32767 - 1 - 8;
}

std::size_t WindowsPlatform::SpareHandles() {
  // A process may hold about 2^24 handles.
  DWORD in_use = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &in_use)) return 0;
  constexpr std::size_t kLimit = std::size_t{1} << 24;
  return in_use < kLimit ? kLimit - in_use : 0;
}

int WindowsPlatform::HoldWorkingDirectory() {
  if (working_ >= 0 || working_error_ != 0) return working_error_;
  std::wstring path;
  if ((working_error_ = ProcessDirectory(path)) != 0) return working_error_;
  std::wstring root;
  std::wstring rest;
  SplitRoot(path, root, rest);
  working_path_ = root + (rest.empty() ? L"\\" : rest);
  HANDLE held = CreateFileW(LongPathForm(working_path_).c_str(),
                            FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) return working_error_ = LastError();
  working_ = StoreHandle(held);
  return 0;
}

int WindowsPlatform::CurrentDrive() {
  if (HoldWorkingDirectory() != 0) return 0;
  std::wstring root;
  std::wstring rest;
  SplitRoot(working_path_, root, rest);
  return DriveOfRoot(root);
}

int WindowsPlatform::DriveRoot(int drive, std::string& root) {
  if (drive == 0) {
    if (int error = HoldWorkingDirectory()) return error;
    std::wstring current;
    std::wstring rest;
    SplitRoot(working_path_, current, rest);
    root = HostForm(current) + '/';
    return 0;
  }
  const wchar_t letter = static_cast<wchar_t>(L'A' + drive - 1);
  const wchar_t path[] = {letter, L':', L'\\', L'\0'};
  // The type asks nothing of the medium: a drive without a disk is still a drive, and the
  // first look into it is "not ready".
  UINT type = GetDriveTypeW(path);
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return ERROR_INVALID_DRIVE;
  root = HostForm(std::wstring_view(path, 2)) + '/';
  return 0;
}

std::string WindowsPlatform::DriveDirectory(int drive, int& error) {
  if ((error = HoldWorkingDirectory()) != 0) return {};
  std::wstring root;
  std::wstring rest;
  SplitRoot(working_path_, root, rest);
  if (drive != 0 && drive != DriveOfRoot(root)) {
    // Each drive keeps its own current directory.
    SplitRoot(DriveCurrentDirectory(static_cast<wchar_t>(L'A' + drive - 1)), root, rest);
  }
  return rest.empty() ? "/" : HostForm(rest);
}

std::wstring WindowsPlatform::FullPath(std::string_view host_path) {
  if (HoldWorkingDirectory() != 0) return {};
  std::wstring path = WideOf(host_path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  std::wstring root;
  std::wstring rest;
  std::wstring given;
  std::wstring_view relative = path;
  if (path.starts_with(L"\\\\")) {
    SplitRoot(path, root, given);  // a share, or a path in the long-path form
    relative = given;
  } else if (path.size() >= 2 && path[1] == L':') {
    wchar_t letter = static_cast<wchar_t>(path[0] & ~0x20);
    SplitRoot(working_path_, root, rest);
    if (DriveOfRoot(root) != letter - L'A' + 1) {
      SplitRoot(DriveCurrentDirectory(letter), root, rest);
    }
    relative = std::wstring_view(path).substr(2);
    // "X:\dir" starts at the drive's root, "X:dir" in its current directory.
    if (relative.starts_with(L'\\')) rest.clear();
  } else {
    SplitRoot(working_path_, root, rest);
    if (path.starts_with(L'\\')) rest.clear();  // the root of the working drive
  }
  std::wstring full = root + rest;
  AppendNames(full, relative, root.size());
  if (full.size() == root.size()) full += L'\\';
  return full;
}

std::wstring WindowsPlatform::WindowsPath(std::string_view host_path) {
  std::wstring full = FullPath(host_path);
  return full.empty() ? full : LongPathForm(full);
}

int WindowsPlatform::OpenDirectoryAt(const std::wstring& full, NativeHandle& directory) {
  constexpr DWORD kListing = FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;
  if (full.empty()) return working_error_ != 0 ? working_error_ : ERROR_PATH_NOT_FOUND;
  // Below the held working directory, the names are looked up from its handle: a directory
  // renamed above it leads nowhere else.
  std::wstring_view below;
  bool under = full.size() >= working_path_.size() &&
               CompareStringOrdinal(full.data(), static_cast<int>(working_path_.size()),
                                    working_path_.data(), static_cast<int>(working_path_.size()),
                                    TRUE) == CSTR_EQUAL &&
               (full.size() == working_path_.size() || working_path_.back() == L'\\' ||
                full[working_path_.size()] == L'\\');
  if (under) {
    below = std::wstring_view(full).substr(working_path_.size());
    while (below.starts_with(L'\\')) below.remove_prefix(1);
    std::wstring name(below);
    UNICODE_STRING object_name = {};
    object_name.Buffer = name.data();
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, Native(working_),
                               nullptr);
    IO_STATUS_BLOCK status_block = {};
    NTSTATUS status = NtCreateFile(&directory, kListing, &attributes, &status_block, nullptr, 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                   FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) {
      directory = nullptr;
      return ErrorOfStatus(status);
    }
    return 0;
  }
  directory = CreateFileW(LongPathForm(full).c_str(), kListing, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    directory = nullptr;
    return LastError();
  }
  return 0;
}

int WindowsPlatform::EnterDirectory(const std::string& host_path) {
  std::wstring full = FullPath(host_path);
  NativeHandle entered = nullptr;
  if (int error = OpenDirectoryAt(full, entered)) return error;
  // The platform's working directory from now on; the process's own is not asked again.
  Close(working_);
  working_ = StoreHandle(entered);
  working_path_ = std::move(full);
  return 0;
}

int WindowsPlatform::OpenDirectory(const std::string& host_path, int& handle) {
  NativeHandle directory = nullptr;
  if (int error = OpenDirectoryAt(FullPath(host_path), directory)) return error;
  handle = StoreHandle(directory);
  return 0;
}

int WindowsPlatform::ListDirectory(int directory, std::vector<DirEntry>& entries) {
  entries.clear();
  NativeHandle listed = Native(directory);
  if (listed == nullptr) return ERROR_INVALID_HANDLE;
  listing_buffer_.resize(std::size_t{64} * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(listed, kind, listing_buffer_.data(),
                                      static_cast<DWORD>(listing_buffer_.size()))) {
      DWORD error = GetLastError();
      // A directory with no entry at all (a drive's empty root has not even "." and "..")
      // answers its first query with "not found".
      if (error == ERROR_NO_MORE_FILES ||
          (error == ERROR_FILE_NOT_FOUND && kind == FileIdBothDirectoryRestartInfo)) {
        break;
      }
      return static_cast<int>(error);
    }
    kind = FileIdBothDirectoryInfo;
    for (std::size_t offset = 0;;) {
      const auto* info =
          reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing_buffer_.data() + offset);
      std::wstring long_name(info->FileName, info->FileNameLength / sizeof(WCHAR));
      if (long_name != L"." && long_name != L"..") {
        // A DOS program saw each entry under its 8.3 name: the name itself where it is one
        // (the volume keeps no short name then), else the short name the volume keeps.
        std::wstring_view dos_name =
            info->ShortNameLength > 0
                ? std::wstring_view(info->ShortName, info->ShortNameLength / sizeof(WCHAR))
                : std::wstring_view(long_name);
        constexpr DWORD kNeverFound = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                      FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM;
        bool directory = (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                         (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        // The entry's own name opens it, enters it and names it in messages and the journal.
        entries.push_back({Utf8Of(dos_name), (info->FileAttributes & kNeverFound) == 0, directory,
                           dos_name == long_name ? std::string() : Utf8Of(long_name)});
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  return 0;
}

bool WindowsPlatform::IsDirectory(const std::string& host_path) {
  DWORD attributes = GetFileAttributesW(WindowsPath(host_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int WindowsPlatform::LookUp(int directory, const std::string& name) {
  NativeHandle found = nullptr;
  int error = OpenEntry(directory, name, FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, found);
  if (error == 0) CloseHandle(found);
  return error;
}

int WindowsPlatform::OpenSubdirectory(int directory, const std::string& name, int& handle) {
  NativeHandle opened = nullptr;
  // Held as `OpenDirectory` holds its handle, without delete sharing.
  if (int error = OpenEntry(directory, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_DIRECTORY_FILE, opened)) {
    return error;
  }
  OwnedHandle held(opened);
  FILE_BASIC_INFO info = {};
  if (!GetFileInformationByHandleEx(held.get(), FileBasicInfo, &info, sizeof info)) {
    return LastError();
  }
  // The reparse point itself was opened, not what it points to: it is never entered.
  if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorStoppedOnSymlink;
  handle = StoreHandle(held.release());
  return 0;
}

int WindowsPlatform::OpenEntry(int directory, const std::string& name, std::uint32_t access,
                               std::uint32_t share, std::uint32_t options, NativeHandle& file) {
  if (directory == kWorkingDirectory) {
    DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT |
                  ((options & FILE_NON_DIRECTORY_FILE) != 0 ? 0 : FILE_FLAG_BACKUP_SEMANTICS);
    file = CreateFileW(WindowsPath(name).c_str(), access, share, nullptr, OPEN_EXISTING, flags,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      file = nullptr;
      return LastError();
    }
    return 0;
  }
  NativeHandle listed = Native(directory);
  if (listed == nullptr) return ERROR_INVALID_HANDLE;
  // Relative to the directory that the search listed, by the entry's own name: a directory
  // swapped in on the path since then is never reached.
  std::wstring long_name = WideOf(name);
  UNICODE_STRING object_name = {};
  object_name.Buffer = long_name.data();
  object_name.Length = static_cast<USHORT>(long_name.size() * sizeof(WCHAR));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, listed, nullptr);
  IO_STATUS_BLOCK status_block = {};
  NTSTATUS status =
      NtCreateFile(&file, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status_block,
                   nullptr, 0, share, FILE_OPEN,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    file = nullptr;
    return ErrorOfStatus(status);
  }
  return 0;
}

int WindowsPlatform::StoreHandle(NativeHandle handle) {
  auto free_slot = std::find(slots_.begin(), slots_.end(), nullptr);
  if (free_slot == slots_.end()) free_slot = slots_.insert(slots_.end(), nullptr);
  *free_slot = handle;
  return static_cast<int>(free_slot - slots_.begin());
}

WindowsPlatform::NativeHandle WindowsPlatform::Native(int handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return nullptr;
  return slots_[static_cast<std::size_t>(handle)];
}

int WindowsPlatform::OpenFile(int directory, const std::string& name, bool write, Sharing sharing,
                              int& handle, FileFacts& facts) {
  NativeHandle opened = nullptr;
  // The share modes are the locks: a reading handle lets others read, a writing one shares
  // nothing.
  if (int error = OpenEntry(directory, name, write ? kReadWrite : kRead,
                            sharing == Sharing::Reading ? FILE_SHARE_READ : 0,
                            FILE_NON_DIRECTORY_FILE, opened)) {
    return error;
  }
  OwnedHandle file(opened);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) return LastError();
  // A reparse point (a link or a junction) is never followed, and only a file on a disk is an
  // ordinary file.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorStoppedOnSymlink;
  facts = FactsOf(info);
  facts.regular = facts.regular && GetFileType(file.get()) == FILE_TYPE_DISK;
  handle = StoreHandle(file.release());
  return 0;
}

namespace {

// Whether the file's security refuses the caller a write: asked of the security descriptor for
// the process's own token, as an open for writing would be. Returns 0 or a Win32 error.
int WriteRefusal(HANDLE file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(
          file, SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return 0;
  }
  int refusal = 0;
  HANDLE process_token = nullptr;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token) &&
      DuplicateToken(process_token, SecurityImpersonation, &token)) {
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    DWORD wanted = kReadWrite;
    PRIVILEGE_SET privileges = {};
    DWORD privileges_size = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (AccessCheck(descriptor, token, wanted, &mapping, &privileges, &privileges_size, &granted,
                    &allowed) &&
        !allowed) {
      refusal = ERROR_ACCESS_DENIED;
    }
  }
  if (token != nullptr) CloseHandle(token);
  if (process_token != nullptr) CloseHandle(process_token);
  LocalFree(descriptor);
  return refusal;
}

}  // namespace

int WindowsPlatform::CouldWrite(int directory, const std::string& name) {
  // Asked of the volume and of the file's security through a handle that asks for no data
  // access: it meets no one's sharing, so that a dry run stops no other run.
  NativeHandle opened = nullptr;
  if (OpenEntry(directory, name, READ_CONTROL,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_NON_DIRECTORY_FILE,
                opened) != 0) {
    return 0;
  }
  OwnedHandle file(opened);
  DWORD volume_flags = 0;
  if (GetVolumeInformationByHandleW(file.get(), nullptr, 0, nullptr, nullptr, &volume_flags,
                                    nullptr, 0) &&
      (volume_flags & FILE_READ_ONLY_VOLUME) != 0) {
    return ERROR_WRITE_PROTECT;
  }
  return WriteRefusal(file.get());
}

// The share modes of the open are the locks on Windows: there is nothing more to take.
int WindowsPlatform::Flock(int, bool) { return 0; }

int WindowsPlatform::RecordLock(int, RecordLockMode) { return 0; }

int WindowsPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                            std::size_t& moved) {
  return TransferWhole(
      buffer, offset, moved, [this, handle](auto part, std::int64_t at, std::size_t& got) {
        OVERLAPPED position = PositionAt(at);
        DWORD read = 0;
        if (!ReadFile(Native(handle), part.data(), OneCall(part.size()), &read, &position)) {
          DWORD error = GetLastError();
          return error == ERROR_HANDLE_EOF ? 0 : static_cast<int>(error);
        }
        got = read;
        return 0;
      });
}

int WindowsPlatform::ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                                  std::size_t& moved, bool& waited) {
  // Windows cannot be asked whether a read will wait, so no read says it did and the read-ahead
  // stays idle: the host's cache manager reads ahead of a sequential reader on its own.
  waited = false;
  return ReadAt(handle, buffer, offset, moved);
}

void WindowsPlatform::AdviseWillNeed(int, const std::string&, std::int64_t) {
  // Never asked for, since no read reports a wait; Windows has no advice call for a file that
  // is not open.
}

int WindowsPlatform::WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                             std::size_t& moved) {
  return TransferWhole(
      bytes, offset, moved, [this, handle](auto part, std::int64_t at, std::size_t& got) {
        OVERLAPPED position = PositionAt(at);
        DWORD put = 0;
        if (!WriteFile(Native(handle), part.data(), OneCall(part.size()), &put, &position)) {
          return LastError();
        }
        got = put;
        return 0;
      });
}

int WindowsPlatform::FileStamp(int handle, DosStamp& stamp) {
  FILETIME written = {};
  FILETIME local = {};
  SYSTEMTIME time = {};
  if (!GetFileTime(Native(handle), nullptr, nullptr, &written)) return LastError();
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &time)) {
    return ERROR_ARITHMETIC_OVERFLOW;
  }
  stamp = DosStampOfLocalTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                              time.wSecond);
  return 0;
}

int WindowsPlatform::Close(int handle) {
  NativeHandle file = Native(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  slots_[static_cast<std::size_t>(handle)] = nullptr;
  return CloseHandle(file) ? 0 : LastError();
}

namespace {

// Whether the SID is one the caller acts as: its user, or the owner its token gives what it
// creates (the Administrators group for an elevated administrator).
bool IsCallers(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool callers = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    if (size == 0 || !GetTokenInformation(token, kind, info.data(), size, &size)) continue;
    PSID own = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    callers = callers || EqualSid(own, sid);
  }
  CloseHandle(token);
  return callers;
}

// Whether the file's owner is the caller, and whether anyone else but the system itself (the
// local system and the Administrators group, who may write every file as root may) is allowed
// to write it: for an undo, which obeys only a journal of its own user's.
void FillOwnerFacts(HANDLE file, FileFacts& facts) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  facts.owned_by_caller = IsCallers(owner);
  constexpr ACCESS_MASK kWrites =
      FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  facts.writable_by_others = dacl == nullptr;  // no list at all lets everyone do everything
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = &allowed->SidStart;
    if ((allowed->Mask & kWrites) != 0 && !EqualSid(sid, owner) &&
        !IsWellKnownSid(sid, WinLocalSystemSid) &&
        !IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
      facts.writable_by_others = true;
    }
  }
  LocalFree(descriptor);
}

}  // namespace

int WindowsPlatform::Facts(int handle, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(Native(handle), &info)) return LastError();
  facts = FactsOf(info);
  FillOwnerFacts(Native(handle), facts);
  return 0;
}

int WindowsPlatform::OwnerName(int handle, std::string& name) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (DWORD error = GetSecurityInfo(Native(handle), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &owner, nullptr, nullptr, nullptr, &descriptor)) {
    return static_cast<int>(error);
  }
  wchar_t account[256];
  wchar_t domain[256];
  DWORD account_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use;
  wchar_t* text = nullptr;
  if (LookupAccountSidW(nullptr, owner, account, &account_size, domain, &domain_size, &use)) {
    name = Utf8Of(domain_size > 0 ? std::wstring(domain) + L"\\" + account : account);
  } else if (ConvertSidToStringSidW(owner, &text)) {
    name = Utf8Of(text);
    LocalFree(text);
  } else {
    name = "an unknown owner";
  }
  LocalFree(descriptor);
  return 0;
}

int WindowsPlatform::FactsOfEntry(int directory, const std::string& name, FileFacts& facts) {
  NativeHandle found = nullptr;
  if (int error = OpenEntry(directory, name, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, found)) {
    return error;
  }
  OwnedHandle file(found);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) return LastError();
  facts = FactsOf(info);
  return 0;
}

namespace {

// A security descriptor that gives the current user alone access, protected from inheriting
// the directory's entries.
class UserOnlyAccess {
 public:
  UserOnlyAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool have_user = GetTokenInformation(token, TokenUser, user_.data(), size, &size) != 0;
    CloseHandle(token);
    if (!have_user) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    ready_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
  }
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
  bool ready_ = false;
};

}  // namespace

int WindowsPlatform::OpenJournalFile(const std::string& host_path, JournalUse use, int& handle,
                                     bool& created, FileFacts& facts) {
  std::wstring path = WindowsPath(host_path);
  UserOnlyAccess user_only;
  // Sharing nothing is the journal's exclusive lock: a second run's open is a sharing violation.
  // A run may remove the journal it created and could not start.
  HANDLE opened =
      use == JournalUse::Undo
          ? CreateFileW(path.c_str(), FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
          : CreateFileW(path.c_str(), FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, 0,
                        user_only.attributes(), OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return kErrorDirectoryNotSupported;
    }
    return static_cast<int>(error);
  }
  created = use == JournalUse::Append && GetLastError() != ERROR_ALREADY_EXISTS;
  OwnedHandle file(opened);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) return LastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorStoppedOnSymlink;
  facts = FactsOf(info);
  handle = StoreHandle(file.release());
  return 0;
}

// NTFS journals a new name itself; a directory's handle cannot be flushed without administrator
// rights.
int WindowsPlatform::FlushDirectoryOf(const std::string&) { return 0; }

int WindowsPlatform::RemoveFile(const std::string&, int handle) {
  // Removed through its own handle, so no other file under the name can be hit.
  FILE_DISPOSITION_INFO remove = {};
  remove.DeleteFile = TRUE;
  return SetFileInformationByHandle(Native(handle), FileDispositionInfo, &remove, sizeof(remove))
             ? 0
             : LastError();
}

int WindowsPlatform::AppendDurably(int handle, std::string_view bytes) {
  if (int error = Append(handle, bytes)) return error;
  return FlushFileBuffers(Native(handle)) ? 0 : LastError();
}

int WindowsPlatform::Append(int handle, std::string_view bytes) {
  std::size_t moved = 0;
  int error = TransferWhole(
      std::span(bytes), 0, moved, [this, handle](auto part, std::int64_t, std::size_t& got) {
        // An offset of all ones writes at the end of the file, wherever that is by then.
        OVERLAPPED at_end = {};
        at_end.Offset = 0xFFFFFFFF;
        at_end.OffsetHigh = 0xFFFFFFFF;
        DWORD put = 0;
        if (!WriteFile(Native(handle), part.data(), OneCall(part.size()), &put, &at_end)) {
          return LastError();
        }
        got = put;
        return 0;
      });
  if (error != 0) return error;
  return moved < bytes.size() ? ERROR_HANDLE_DISK_FULL : 0;
}

int WindowsPlatform::Truncate(int handle, std::int64_t size) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(Native(handle), FileEndOfFileInfo, &end, sizeof(end))
             ? 0
             : LastError();
}

int WindowsPlatform::SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) {
  std::uint64_t ticks =
      static_cast<std::uint64_t>(seconds * kTicksPerSecond + nanos / 100 + kUnixEpoch);
  FILETIME written = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  return SetFileTime(Native(handle), nullptr, nullptr, &written) ? 0 : LastError();
}

std::optional<ErrorNumber> WindowsPlatform::ErrorNumberOf(int host_error, HostCall call) {
  return WindowsErrorNumber(host_error, call);
}

std::string WindowsPlatform::ErrorWords(int host_error) { return WindowsErrorWords(host_error); }

HostErrorKind WindowsPlatform::KindOf(int host_error) { return WindowsErrorKind(host_error); }

int WindowsPlatform::ErrorOfKind(HostErrorKind kind) { return WindowsErrorOfKind(kind); }

LocalDate WindowsPlatform::Today() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

}  // namespace vestralo
