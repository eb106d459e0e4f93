// What the end-to-end tests under Wine need done the Windows way, from the Linux side:
//   short DIR NAME...   prints each entry's short name as Windows gives it, one a line (the
//                       name itself where it has none)
//   hold MODE FILE      opens FILE as vestralo does (MODE "read": reading, sharing reading;
//                       "write": reading and writing, sharing nothing), prints "held" and keeps
//                       it open until its standard input ends
//   readonly FILE       sets the file's read-only attribute
//   drives              prints the letters of the drives that there are, on one line
//   identity FILE       prints the file's identity as the journal records it, "dev=SERIAL
//                       ino=INDEX": its volume's serial number and its file index
// Exit code 0, or 1 with the Win32 error on standard error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

int Failed(const char* what) {
  std::fprintf(stderr, "wine_helper: %s: error %lu\n", what, GetLastError());
  return 1;
}

std::string Utf8Of(std::wstring_view wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

int PrintShortNames(const std::wstring& directory, int count, wchar_t** names) {
  for (int i = 0; i < count; ++i) {
    std::wstring path = directory + L"\\" + names[i];
    wchar_t short_path[MAX_PATH];
    DWORD length = GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return Failed("GetShortPathNameW");
    std::wstring_view found(short_path, length);
    std::printf("%s\n", Utf8Of(found.substr(found.rfind(L'\\') + 1)).c_str());
  }
  return 0;
}

int Hold(std::wstring_view mode, const wchar_t* file) {
  bool write = mode == L"write";
  HANDLE held = CreateFileW(file, GENERIC_READ | (write ? GENERIC_WRITE : 0),
                            write ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return Failed("CreateFileW");
  std::printf("held\n");
  std::fflush(stdout);
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(held);
  return 0;
}

int PrintDrives() {
  DWORD drives = GetLogicalDrives();
  if (drives == 0) return Failed("GetLogicalDrives");
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (1U << letter)) != 0) std::putchar('A' + letter);
  }
  std::putchar('\n');
  return 0;
}

int PrintIdentity(const wchar_t* file) {
  HANDLE opened = CreateFileW(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return Failed("CreateFileW");
  BY_HANDLE_FILE_INFORMATION info;
  BOOL got = GetFileInformationByHandle(opened, &info);
  CloseHandle(opened);
  if (!got) return Failed("GetFileInformationByHandle");
  std::printf("dev=%lu ino=%llu\n", info.dwVolumeSerialNumber,
              static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring_view command = argc > 1 ? argv[1] : L"";
  if (command == L"short" && argc > 2) return PrintShortNames(argv[2], argc - 3, argv + 3);
  if (command == L"hold" && argc == 4) return Hold(argv[2], argv[3]);
  if (command == L"readonly" && argc == 3) {
    return SetFileAttributesW(argv[2], FILE_ATTRIBUTE_READONLY) ? 0 : Failed("SetFileAttributesW");
  }
  if (command == L"drives" && argc == 2) return PrintDrives();
  if (command == L"identity" && argc == 3) return PrintIdentity(argv[2]);
  std::fprintf(stderr,
               "usage: wine_helper short DIR NAME... | hold read|write FILE | readonly FILE | "
               "drives | identity FILE\n");
  return 2;
}
