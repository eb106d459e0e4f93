/*
 * Test helpers that lay out fax files with chosen contents and modification times, photograph a
 * directory before and after a run, and build or edit the text of a journal. A test writes its
 * files, keeps the map of what the directory holds, runs the program, and compares with a second
 * map. Times take two routes: they are set and put into entries through the host's own calls, and
 * read back for the map through the standard library. Nothing is cached between calls, so each
 * helper sees the disk as it stands when called.
 */
#include "support/journal_files.h"

#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <variant>

#include "support/program_host.h"
#ifdef VESTRALO_PROGRAM_ON_WINDOWS
#include <cinttypes>

#include "support/wine_helper.h"
#endif

namespace vestralo::test {

namespace {

#ifdef _WIN32
// 1970-01-01 in the hundreds of nanoseconds since 1601 that Windows counts file times in.
constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;
#endif

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// File times through the standard library: to the nanosecond on POSIX, to the second with the
// Windows build's runtime, which still tells a time put back from one a run's writes left.
struct timespec TimeOf(std::filesystem::file_time_type time) {
  // Rounding down, not toward zero, keeps the nanoseconds from going negative before 1970: half a
  // second before it becomes second -1 and 500000000 ns.
  auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  return {static_cast<time_t>(seconds.count()),
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

}  // namespace

std::map<std::string, Held> HeldFiles(const std::string& directory) {
  std::map<std::string, Held> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // `is_regular_file` follows links, so a link to a file needs the second test to be left out.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    files[entry.path().filename().string()] = {ReadAll(entry.path().string()),
                                               TimeOf(entry.last_write_time())};
  }
  return files;
}

void SetTime(const std::string& path, const struct timespec& time) {
#ifdef _WIN32
  // The standard library sets whole seconds here; the host keeps hundreds of nanoseconds.
  std::int64_t ticks = kTicksTo1970 + time.tv_sec * kTicksPerSecond + time.tv_nsec / 100;
  // FILETIME holds the count in two halves, the low 32 bits first.
  FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  HANDLE file = CreateFileW(std::filesystem::path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The null leaves the creation time alone; the access time is set along with the write time.
  SetFileTime(file, nullptr, &when, &when);
  CloseHandle(file);
#else
  // The time is first cut to what the program under test can tell apart, so that file and journal
  // can agree on it.
  const struct timespec grained = ProgramGrain(time);
  struct timespec times[2] = {grained, grained};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
#endif
}

void WriteWithTime(const std::string& path, const std::string& bytes, long seconds, long nanos) {
  // The unnamed stream closes at the end of this statement. A stream still open when the time is
  // set could flush later and stamp the file anew.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  SetTime(path, {seconds, nanos});
}

bool PinTheTimeAfterTheRun(const std::string& journal, const std::string& path) {
  // A whole number of the hundreds of nanoseconds that Windows keeps, and no whole second.
  constexpr struct timespec kPinned = {1250000000, 2500};
  // The file's time changes even when no matching line is found and the answer is false.
  SetTime(path, kPinned);
  std::string bytes = ReadAll(journal);
  const std::filesystem::path name = std::filesystem::path(path).filename();
  std::optional<JournalEntry> adopted;
  // Starts past the header line. With no newline at all, `npos + 1` wraps to 0 and the search in
  // the condition then ends the loop; a last line lacking its newline is not looked at.
  for (std::size_t at = bytes.find('\n') + 1, end;
       (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
    std::optional<JournalLine> line =
        ParseJournalLine(std::string_view(bytes).substr(at, end - at));
    if (!line) continue;
    if (const auto* entry = std::get_if<JournalEntry>(&*line);
        entry != nullptr && std::filesystem::path(entry->host_path).filename() == name) {
      // A later entry for the same file name replaces an earlier one. Names are compared without
      // their directories, because the journal's path may be spelled as the program's host spells
      // it.
      adopted = *entry;
    }
    const auto* after = std::get_if<AfterWrites>(&*line);
    if (adopted && after != nullptr && after->device == adopted->device &&
        after->inode == adopted->inode) {
      // The "after" line carries no path, so device and inode tie it to the entry. The count takes
      // in the old newline because `LineOf` supplies a new one.
      bytes.replace(
          at, end + 1 - at,
          LineOf(AfterWrites{after->device, after->inode, {kPinned.tv_sec, kPinned.tv_nsec}}));
      std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
      return true;
    }
  }
  return false;
}

std::vector<std::string> WriteMixedFaxFiles(const std::string& directory) {
  struct File {
    std::string name;
    std::string bytes;
    bool adopted;
  };
  std::string digit(40, 'd');
  // Index 12 is byte 13, here a digit that adoption keeps.
  digit[12] = '7';
  const File files[] = {
      {"SHORT2.FAX", "ab", true},
      {"SHORT13.FAX", std::string(13, 'x'), true},
      {"SHORT15.FAX", std::string(15, 'y'), true},
      {"DIGIT.FAX", digit, true},
      {"MARKED.FAX", std::string(14, 'm') + "\x02" + std::string(30, 'm'), false},
      {"NOTCODED.FAX", std::string(2000, '\0'), false},
      {"EMPTY.FAX", "", false},
      {"PLAIN.FAX", std::string(3000, '\xA5'), true},
      {"ZEROS.FAX", std::string(12, '\0') + "\x01" + std::string(60, 'z'), true},
  };
  std::vector<std::string> adopted;
  long second = 1000000000;
  for (const File& file : files) {
    // Each file is a day and 7 seconds later than the one before, with its own nanoseconds:
    // 123456789 for the first, 123457196 for the second (1000086407 % 1000 is 407).
    WriteWithTime(directory + "/" + file.name, file.bytes, second, 123456789 + second % 1000);
    second += 86400 + 7;
    if (file.adopted) adopted.push_back(file.name);
  }
  // The names come in the table's order, which is not alphabetical.
  return adopted;
}

JournalEntry MakeEntry(std::string path, std::uint64_t device, std::uint64_t inode,
                       std::int64_t size, FileTime mtime,
                       std::initializer_list<RecordedByte> bytes) {
  JournalEntry entry{std::move(path), device, inode, size, mtime, {}};
  for (const RecordedByte& recorded : bytes) entry.bytes.Add(recorded);
  return entry;
}

#ifdef _WIN32
JournalEntry EntryOfFile(const std::string& path, std::initializer_list<RecordedByte> bytes) {
  // The entry itself, never what a reparse point leads to.
  HANDLE file = CreateFileW(std::filesystem::path(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info = {};
  GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  // Joins the two halves and moves the origin to 1970. Below, the remainder of a second becomes
  // nanoseconds: 25 ticks give 2500.
  std::int64_t ticks = (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                        info.ftLastWriteTime.dwLowDateTime) -
                       kTicksTo1970;
  return MakeEntry(path, info.dwVolumeSerialNumber,
                   static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
                   static_cast<std::int64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
                   {ticks / kTicksPerSecond, ticks % kTicksPerSecond * 100}, bytes);
}
#else
JournalEntry EntryOfFile(const std::string& path, std::initializer_list<RecordedByte> bytes) {
  struct stat info = {};
  // As in the Windows branch, a link is described itself, not its target.
  lstat(path.c_str(), &info);
  std::uint64_t device = info.st_dev;
  std::uint64_t inode = info.st_ino;
#ifdef VESTRALO_PROGRAM_ON_WINDOWS
  // The exe knows a file by its volume's serial number and its file index, which only Windows
  // can tell.
  std::string identity = Helper({"identity", WindowsPath(path)});
  // Replaces the values from `lstat`, which stay in use only where the program runs on this same
  // host.
  EXPECT_EQ(std::sscanf(identity.c_str(), "dev=%" SCNu64 " ino=%" SCNu64, &device, &inode), 2)
      << identity;
#endif
  const struct timespec mtime = ProgramGrain(info.st_mtim);
  return MakeEntry(ProgramPath(path), device, inode, info.st_size, {mtime.tv_sec, mtime.tv_nsec},
                   bytes);
}
#endif

// The sum covers the body alone, without " crc=", as eight upper-case hex digits padded with
// zeros: "123456789" becomes "123456789 crc=CBF43926". The ninth byte of the buffer is for the
// terminating null.
std::string WithCheckSum(const std::string& body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X",
                static_cast<unsigned>(crc32(0, reinterpret_cast<const unsigned char*>(body.data()),
                                            static_cast<unsigned>(body.size()))));
  return body + " crc=" + crc;
}

std::string LineOf(const JournalLine& line) {
  std::string text;
  std::visit([&text](const auto& parsed) { AppendJournalLine(parsed, text); }, line);
  return text;
}

std::map<std::string, Held> WritePlainAAndB(const std::string& directory) {
  const std::string plain(3000, 'p');
  WriteWithTime(directory + "/A.FAX", plain, 1200000000, 5);
  WriteWithTime(directory + "/B.FAX", plain, 1200000001, 6);
  // Read back from disk, so the times are those the host kept. The whole second between the two
  // files keeps them distinct even where 5 and 6 ns are rounded away.
  return HeldFiles(directory);
}

std::string WithJournalPath(std::string words, const std::string& journal) {
  constexpr std::string_view kJournal = "JOURNAL";
  // Only the first occurrence is replaced; words without it come back unchanged.
  if (std::size_t at = words.find(kJournal); at != std::string::npos) {
    words.replace(at, kJournal.size(), journal);
  }
  return words;
}

std::vector<std::string> JournalLines(const std::string& path) {
  std::istringstream in(ReadAll(path));
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);  // the header
  // A last line cut off before its newline is still returned if it starts with "adopt ", and a
  // missing journal gives an empty list.
  while (std::getline(in, line)) {
    if (line.starts_with("adopt ")) lines.push_back(line);
  }
  return lines;
}

}  // namespace vestralo::test
