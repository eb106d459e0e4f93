// What the Windows platform alone has, against the host itself (Wine in CI): drive letters, the
// search's 8.3 names and own names, the held directories, the stamp's clamping, access lists,
// the Win32 errors' table and the command text's code page. What every host's platform
// promises is the contract's (platform_contract_test.cpp).
#include "platform/windows_platform.h"

#include <gtest/gtest.h>
// clang-format off: windows.h first, aclapi.h needs its types.
#include <aclapi.h>
#include <windows.h>
// clang-format on

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host_path.h"
#include "platform/windows_host_errors.h"
#include "support/platform_reads.h"

namespace vestralo {
namespace {

// A directory of its own under the temporary directory, entered for the test: the platform
// names its files "X:/dir/dir/NAME", as the files layer does.
class WindowsPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetCurrentDirectoryW(MAX_PATH, saved_);
    directory_ = std::wstring(temp) + L"vestralo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(directory_.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(directory_.c_str()));
    int drive = platform_.CurrentDrive();
    ASSERT_EQ(platform_.DriveRoot(drive, host_directory_), 0);
    int error = 0;
    host_directory_ += platform_.DriveDirectory(drive, error).substr(1);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(platform_.OpenDirectory(host_directory_, directory_handle_), 0);
    open_.push_back(directory_handle_);
  }

  void TearDown() override {
    for (int handle : open_) platform_.Close(handle);
    SetCurrentDirectoryW(saved_);
    Remove(directory_);
  }

  static void Remove(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring inner = path + L"\\" + name;
        SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          Remove(inner);
        } else {
          DeleteFileW(inner.c_str());
        }
      } while (FindNextFileW(search, &entry));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  void Write(const std::wstring& name, const std::string& bytes) {
    HANDLE file = CreateFileW((directory_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  std::string Host(const std::string& name) const { return host_directory_ + "/" + name; }

  // Opens the entry of the test's directory, relative to its handle, as the search does.
  int Open(const std::string& name, Access access, int& handle) {
    FileFacts facts;
    int error = platform_.Open(directory_handle_, name, access, handle, facts);
    if (error == 0) open_.push_back(handle);
    return error;
  }

  int Close(int handle) {
    std::erase(open_, handle);
    return platform_.Close(handle);
  }

  std::string ReadAll(int handle) { return test::FirstBytes(platform_, handle); }

  WindowsPlatform platform_;
  wchar_t saved_[MAX_PATH] = {};
  std::wstring directory_;
  std::string host_directory_;
  int directory_handle_ = -1;
  std::vector<int> open_;
};

// The drives are the host's: the current one is the working directory's, its root is "X:/",
// the directories below it come in the program's host form, and a letter that Windows does
// not have is an unknown unit.
TEST_F(WindowsPlatformTest, TheDrivesAreTheHosts) {
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  int drive = platform_.CurrentDrive();
  ASSERT_EQ(drive, (current[0] & ~0x20) - L'A' + 1);
  std::string root;
  ASSERT_EQ(platform_.DriveRoot(drive, root), 0);
  EXPECT_EQ(root, std::string(1, static_cast<char>('A' - 1 + drive)) + ":/");
  int error = -1;
  std::string directory = platform_.DriveDirectory(drive, error);
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(directory.starts_with('/')) << directory;
  EXPECT_EQ(directory.find_first_of(":\\"), std::string::npos) << directory;
  EXPECT_EQ(root + directory.substr(1), host_directory_);
  EXPECT_TRUE(platform_.IsDirectory(host_directory_));

  DWORD drives = GetLogicalDrives();
  int missing = 26;
  while (missing > 0 && (drives & (1U << (missing - 1))) != 0) --missing;
  ASSERT_GT(missing, 0) << "every letter is a drive";
  EXPECT_EQ(platform_.DriveRoot(missing, root), ERROR_INVALID_DRIVE);
}

// Each entry under its 8.3 name: the name itself where it is one, else the short name that the
// volume gives it (asked of the host, not guessed); only plain files count as regular.
TEST_F(WindowsPlatformTest, TheListingGivesEachEntryItsEightThreeName) {
  Write(L"FINE2D.FAX", "upper");
  Write(L"lower.fax", "lower");
  Write(L"Long file name.fax", "long");
  Write(L"HIDDEN.FAX", "hidden");
  ASSERT_TRUE(SetFileAttributesW((directory_ + L"\\HIDDEN.FAX").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(CreateDirectoryW((directory_ + L"\\DIR.FAX").c_str(), nullptr));
  wchar_t short_path[MAX_PATH];
  DWORD length =
      GetShortPathNameW((directory_ + L"\\Long file name.fax").c_str(), short_path, MAX_PATH);
  ASSERT_GT(length, 0U);
  std::wstring short_name(short_path, length);
  short_name = short_name.substr(short_name.rfind(L'\\') + 1);
  ASSERT_NE(short_name, L"Long file name.fax");

  std::vector<DirEntry> entries;
  ASSERT_EQ(platform_.ListDirectory(directory_handle_, entries), 0);
  std::map<std::string, bool> listed;
  for (const DirEntry& entry : entries) listed[entry.name] = entry.regular;
  std::string short_utf8(short_name.begin(), short_name.end());
  std::map<std::string, bool> expected = {{"FINE2D.FAX", true},
                                          {"lower.fax", true},
                                          {short_utf8, true},
                                          {"HIDDEN.FAX", false},
                                          {"DIR.FAX", false}};
  EXPECT_EQ(listed, expected);

  // The short name opens the long-named file, relative to the held directory.
  int handle = -1;
  ASSERT_EQ(Open(short_utf8, Access::ReadOnly, handle), 0);
  EXPECT_EQ(ReadAll(handle), "long");
}

// The listed directory is held without delete sharing: it cannot be renamed away (and another
// put in its place) while the run works in it.
TEST_F(WindowsPlatformTest, TheListedDirectoryCannotBeRenamed) {
  std::wstring inner = directory_ + L"\\IN";
  ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
  int held = -1;
  ASSERT_EQ(platform_.OpenDirectory(host_directory_ + "/IN", held), 0);
  EXPECT_FALSE(MoveFileW(inner.c_str(), (directory_ + L"\\OUT").c_str()));
  platform_.Close(held);
  EXPECT_TRUE(MoveFileW(inner.c_str(), (directory_ + L"\\OUT").c_str()));
}

// The directory that -C enters is held from then on: where the directory above it is renamed
// and another made under the old path, the run still lists the one it holds, and the old path
// no longer leads to the file it holds, so no journal line would name it by that path.
TEST_F(WindowsPlatformTest, TheEnteredDirectoryIsHeldWhateverIsRenamedAboveIt) {
  ASSERT_TRUE(CreateDirectoryW((directory_ + L"\\P").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((directory_ + L"\\P\\IN").c_str(), nullptr));
  Write(L"P\\IN\\HELD.FAX", "held");
  ASSERT_EQ(platform_.EnterDirectory(Host("P/IN")), 0);
  int error = 0;
  std::string root;
  ASSERT_EQ(platform_.DriveRoot(platform_.CurrentDrive(), root), 0);
  std::string entered = root + platform_.DriveDirectory(0, error).substr(1);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(entered, Host("P/IN"));
  bool renamed = MoveFileW((directory_ + L"\\P").c_str(), (directory_ + L"\\Q").c_str());
  if (renamed) {
    ASSERT_TRUE(CreateDirectoryW((directory_ + L"\\P").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((directory_ + L"\\P\\IN").c_str(), nullptr));
    Write(L"P\\IN\\HELD.FAX", "planted");
  }
  int listed = -1;
  ASSERT_EQ(platform_.OpenDirectory(entered, listed), 0);
  open_.push_back(listed);
  int file = -1;
  FileFacts facts;
  ASSERT_EQ(platform_.Open(listed, "HELD.FAX", Access::ReadOnly, file, facts), 0);
  open_.push_back(file);
  EXPECT_EQ(ReadAll(file), "held");
  EXPECT_EQ(platform_.StillNames(entered + "/HELD.FAX", facts), !renamed);
}

// A subdirectory is opened relative to the held directory by its own long name, which the
// listing gives beside its short name, and held as the listed directory is; a file is refused.
TEST_F(WindowsPlatformTest, ASubdirectoryIsEnteredByItsOwnNameAndHeld) {
  std::wstring inner = directory_ + L"\\Long directory name";
  ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
  Write(L"Long directory name\\A.FAX", "a");
  Write(L"B.FAX", "b");
  std::vector<DirEntry> entries;
  ASSERT_EQ(platform_.ListDirectory(directory_handle_, entries), 0);
  auto listed = std::find_if(entries.begin(), entries.end(),
                             [](const DirEntry& entry) { return entry.directory; });
  ASSERT_NE(listed, entries.end());
  EXPECT_FALSE(listed->regular);
  std::string own = listed->host_name();
  EXPECT_EQ(own, "Long directory name");
  int held = -1;
  ASSERT_EQ(platform_.OpenSubdirectory(directory_handle_, own, held), 0);
  ASSERT_EQ(platform_.ListDirectory(held, entries), 0);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "A.FAX");
  EXPECT_FALSE(MoveFileW(inner.c_str(), (directory_ + L"\\OUT").c_str()));
  platform_.Close(held);
  int file = -1;
  EXPECT_NE(platform_.OpenSubdirectory(directory_handle_, "B.FAX", file), 0);
}

// The stamp goes from the last write time through local time to the words; the times set here
// are local times, so the words do not depend on the machine's time zone.
TEST_F(WindowsPlatformTest, TheStampIsTheLastWriteInLocalTimeClamped) {
  struct Case {
    WORD year, month, day, hour, minute, second;
    std::uint16_t date, time;
  };
  const Case cases[] = {
      {2001, 2, 3, 4, 5, 7, (21 << 9) | (2 << 5) | 3, (4 << 11) | (5 << 5) | 3},
      {1975, 6, 1, 12, 0, 0, 0x0021, 0x0000},
      {2110, 6, 1, 12, 0, 0, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  Write(L"DATED.FAX", "x");
  for (const Case& c : cases) {
    SYSTEMTIME local = {c.year, c.month, 0, c.day, c.hour, c.minute, c.second, 0};
    FILETIME local_time, universal;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &local_time));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local_time, &universal));
    HANDLE native =
        CreateFileW((directory_ + L"\\DATED.FAX").c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(native, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(native, nullptr, nullptr, &universal));
    CloseHandle(native);
    int handle = -1;
    ASSERT_EQ(Open("DATED.FAX", Access::ReadOnly, handle), 0);
    DosStamp stamp;
    ASSERT_EQ(platform_.FileStamp(handle, stamp), 0);
    EXPECT_EQ(stamp.date, c.date) << c.year;
    EXPECT_EQ(stamp.time, c.time) << c.year;
    Close(handle);
  }
}

// A journal whose access list lets everyone write it is one that another user may have forged:
// undo asks the facts, which say so.
TEST_F(WindowsPlatformTest, AJournalEveryoneMayWriteIsSaidToBeSo) {
  Write(L"OPEN.TXT", "");
  std::wstring path = directory_ + L"\\OPEN.TXT";
  EXPLICIT_ACCESS_W everyone = {};
  everyone.grfAccessPermissions = GENERIC_ALL;
  everyone.grfAccessMode = SET_ACCESS;
  everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  everyone.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  wchar_t name[] = L"EVERYONE";
  everyone.Trustee.ptstrName = name;
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &everyone, nullptr, &acl), ERROR_SUCCESS);
  DWORD set = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, acl, nullptr);
  LocalFree(acl);
  ASSERT_EQ(set, ERROR_SUCCESS);
  int journal = -1;
  ASSERT_EQ(platform_.OpenJournalToUndo(Host("OPEN.TXT"), journal), 0);
  open_.push_back(journal);
  FileFacts facts;
  ASSERT_EQ(platform_.Facts(journal, facts), 0);
  EXPECT_TRUE(facts.owned_by_caller);
  EXPECT_TRUE(facts.writable_by_others);
}

// The Win32 errors are the DOS extended errors' family: each keeps its meaning in the call it
// fails, and the kinds that callers treat apart are told.
TEST(WindowsHostErrorsTest, EachErrorKeepsItsDosMeaning) {
  WindowsPlatform platform;
  const struct {
    DWORD error = 0;
    HostCall call = HostCall::Open;
    std::optional<ErrorNumber> number;
  } numbers[] = {
      {ERROR_SHARING_VIOLATION, HostCall::Open, ErrorNumber::PermissionDenied},
      {ERROR_LOCK_VIOLATION, HostCall::Read, ErrorNumber::PermissionDenied},
      {ERROR_ACCESS_DENIED, HostCall::Open, ErrorNumber::PathFileAccessError},
      {ERROR_FILE_NOT_FOUND, HostCall::Open, ErrorNumber::FileNotFound},
      {ERROR_PATH_NOT_FOUND, HostCall::Open, ErrorNumber::FileNotFound},
      {ERROR_NOT_READY, HostCall::List, ErrorNumber::DiskNotReady},
      {ERROR_WRITE_PROTECT, HostCall::Write, ErrorNumber::PermissionDenied},
      {ERROR_INVALID_DRIVE, HostCall::Open, ErrorNumber::DeviceUnavailable},
      {ERROR_CRC, HostCall::Read, ErrorNumber::DeviceIoError},
      {ERROR_DISK_FULL, HostCall::Write, ErrorNumber::DiskFull},
      {ERROR_DISK_FULL, HostCall::Read, ErrorNumber::PathFileAccessError},
      {ERROR_TOO_MANY_OPEN_FILES, HostCall::Open, ErrorNumber::TooManyFiles},
      {ERROR_FILE_NOT_FOUND, HostCall::List, std::nullopt},
      {ERROR_ACCESS_DENIED, HostCall::DateTime, std::nullopt},
  };
  for (const auto& c : numbers) {
    EXPECT_EQ(platform.ErrorNumberOf(static_cast<int>(c.error), c.call), c.number) << c.error;
  }
  const struct {
    DWORD error = 0;
    HostErrorKind kind = HostErrorKind::Other;
  } kinds[] = {
      {ERROR_FILE_NOT_FOUND, HostErrorKind::Missing},
      {ERROR_PATH_NOT_FOUND, HostErrorKind::Missing},
      {ERROR_DIRECTORY, HostErrorKind::NotADirectory},
      {ERROR_SHARING_VIOLATION, HostErrorKind::Locked},
      {kErrorStoppedOnSymlink, HostErrorKind::IsALink},
      {kErrorDirectoryNotSupported, HostErrorKind::IsADirectory},
      {ERROR_ACCESS_DENIED, HostErrorKind::AccessRefused},
      {ERROR_DISK_FULL, HostErrorKind::Other},
  };
  for (const auto& c : kinds) EXPECT_EQ(platform.KindOf(static_cast<int>(c.error)), c.kind);
  EXPECT_EQ(platform.ErrorWords(ERROR_FILE_NOT_FOUND).find('\n'), std::string::npos);
  EXPECT_FALSE(platform.ErrorWords(ERROR_FILE_NOT_FOUND).empty());
}

// The command text reaches the run as the OEM code page's bytes; a character that the code
// page lacks is refused, since a stand-in "?" would be a wildcard.
// A journal names its files by whole paths: a drive's root or a share's, never a path that
// the working directory or the current drive would complete, nor a device's.
TEST(HostPathTest, OnlyADrivesOrAShareRootIsWhole) {
  for (const char* whole : {"C:/FAX/A.FAX", "z:/A.FAX", "//server/share/A.FAX", "//s/x/"}) {
    EXPECT_TRUE(IsWholeHostPath(whole)) << whole;
  }
  for (const char* part :
       {"/FAX/A.FAX", "A.FAX", "C:A.FAX", "1:/A.FAX", "@:/A", "//server", "//server/",
        "//server/share", "///share/A", "//?/C:/A.FAX", "//./PhysicalDrive0/", "C:\\A.FAX", ""}) {
    EXPECT_FALSE(IsWholeHostPath(part)) << part;
  }
}

TEST(OemBytesTest, TheCommandTextIsInTheOemCodePage) {
  if (GetOEMCP() != 437) GTEST_SKIP() << "the OEM code page is " << GetOEMCP();
  std::string bytes;
  ASSERT_TRUE(OemBytesOf("/F=\xC3\xA9t\xC3\xA9*.FAX", bytes));  // "été"
  EXPECT_EQ(bytes, "/F=\x82t\x82*.FAX");
  EXPECT_FALSE(OemBytesOf("/F=\xE2\x82\xAC.FAX", bytes));  // the euro sign
  EXPECT_EQ(Utf8Of(WideOf("\xC3\xA9t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace vestralo
