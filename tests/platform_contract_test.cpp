// What each call of the platform's list promises (platform/platform_calls.h, platform.h), checked
// against the host's own platform: the POSIX one on Linux, the Windows one under Wine. A case
// says what the contract says, in the host's terms only where the host error's kind is not
// enough. The console calls are checked where a console is: the terminal tests and the runs of
// the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "support/host_platform.h"
#include "support/platform_reads.h"
#include "support/temp_dir.h"

namespace vestralo::test {
namespace {

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void MakeReadOnly(const std::string& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

// The host's platform over a test directory of its own, held open as the search holds one.
class PlatformContract : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform_.OpenDirectory(dir_.path(), directory_), 0);
    held_.push_back(directory_);
  }
  void TearDown() override {
    for (int handle : held_) platform_.Close(handle);
  }

  HostErrorKind Kind(int error) { return platform_.KindOf(error); }

  // Opens the entry of the test directory with the shared rules, as the run does.
  int Open(const std::string& name, Access access, int& handle) {
    FileFacts facts;
    int error = platform_.Open(directory_, name, access, handle, facts);
    if (error == 0) held_.push_back(handle);
    return error;
  }
  int OpenFile(const std::string& name, bool write, Sharing sharing, int& handle,
               FileFacts& facts) {
    int error = platform_.OpenFile(directory_, name, write, sharing, handle, facts);
    if (error == 0) held_.push_back(handle);
    return error;
  }
  int Close(int handle) {
    std::erase(held_, handle);
    return platform_.Close(handle);
  }
  std::string ReadAll(int handle) { return FirstBytes(platform_, handle); }

  TempDir dir_;
  HostPlatform platform_;
  int directory_ = -1;
  std::vector<int> held_;
};

// The drive is the working directory's; its root and its directory make the host path of the
// directory entered last.
TEST_F(PlatformContract, DrivesAndTheWorkingDirectory) {
  EXPECT_GE(platform_.PathLimit(), 255U);
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::create_directory(dir_ / "IN");
  ASSERT_EQ(platform_.EnterDirectory(dir_.path()), 0);
  ASSERT_EQ(platform_.EnterDirectory("IN"), 0);
  EXPECT_EQ(Kind(platform_.EnterDirectory("NONE")), HostErrorKind::Missing);
  int drive = platform_.CurrentDrive();
  EXPECT_GE(drive, 0);
  EXPECT_LE(drive, 26);
  std::string root;
  ASSERT_EQ(platform_.DriveRoot(drive, root), 0);
  EXPECT_TRUE(platform_.IsDirectory(root)) << root;
  int error = -1;
  std::string directory = platform_.DriveDirectory(drive, error);
  std::filesystem::current_path(saved);
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(directory.starts_with('/')) << directory;
  std::string host_path = root + directory.substr(1);
  if (host_path.ends_with('/')) host_path.pop_back();
  EXPECT_EQ(host_path, std::filesystem::canonical(dir_ / "IN").generic_string());
}

// A listing has every entry but "." and "..", and calls regular only the plain files; a look-up
// and IsDirectory tell what stands at a name.
TEST_F(PlatformContract, ListingLookUpAndDirectories) {
  dir_.Write("A.FAX", "a");
  dir_.Write("B.TXT", "b");
  std::filesystem::create_directory(dir_ / "SUB.FAX");
  std::vector<DirEntry> entries;
  ASSERT_EQ(platform_.ListDirectory(directory_, entries), 0);
  std::map<std::string, bool> listed;
  for (const DirEntry& entry : entries) {
    listed[entry.host_name()] = entry.regular;
    EXPECT_EQ(entry.directory, entry.host_name() == "SUB.FAX") << entry.host_name();
  }
  EXPECT_EQ(listed,
            (std::map<std::string, bool>{{"A.FAX", true}, {"B.TXT", true}, {"SUB.FAX", false}}));
  // Listed again, from its start.
  ASSERT_EQ(platform_.ListDirectory(directory_, entries), 0);
  EXPECT_EQ(entries.size(), 3U);

  EXPECT_EQ(platform_.LookUp(directory_, "A.FAX"), 0);
  EXPECT_EQ(platform_.LookUp(directory_, "SUB.FAX"), 0);
  EXPECT_EQ(Kind(platform_.LookUp(directory_, "NONE.FAX")), HostErrorKind::Missing);
  EXPECT_TRUE(platform_.IsDirectory(dir_ / "SUB.FAX"));
  EXPECT_FALSE(platform_.IsDirectory(dir_ / "A.FAX"));
  EXPECT_FALSE(platform_.IsDirectory(dir_ / "NONE"));
  int handle = -1;
  EXPECT_EQ(Kind(platform_.OpenDirectory(dir_ / "NONE", handle)), HostErrorKind::Missing);
}

// A listing longer than one read of the host's entries is whole, listed again from its start.
TEST_F(PlatformContract, ALongListingIsWholeEachTime) {
  std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) {
    names.push_back("FAX-RECEIVED-FROM-THE-ARCHIVE-" + std::to_string(100000 + i) + ".FAX");
    dir_.Write(names.back(), "");
  }
  std::sort(names.begin(), names.end());
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<DirEntry> entries;
    ASSERT_EQ(platform_.ListDirectory(directory_, entries), 0) << pass;
    std::vector<std::string> listed;
    for (const DirEntry& entry : entries) {
      EXPECT_TRUE(entry.regular) << entry.host_name();
      listed.push_back(entry.host_name());
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names) << pass;
  }
}

// A subdirectory opens from the held directory by its own name, held and listed as the
// directory itself; a file is no directory, a missing name is missing.
TEST_F(PlatformContract, OpenSubdirectoryOpensOnlyADirectory) {
  std::filesystem::create_directory(dir_ / "SUB");
  dir_.Write("SUB/IN.FAX", "in");
  dir_.Write("A.FAX", "a");
  int held = -1;
  ASSERT_EQ(platform_.OpenSubdirectory(directory_, "SUB", held), 0);
  held_.push_back(held);
  std::vector<DirEntry> entries;
  ASSERT_EQ(platform_.ListDirectory(held, entries), 0);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].host_name(), "IN.FAX");
  EXPECT_TRUE(entries[0].regular);
  EXPECT_FALSE(entries[0].directory);
  int handle = -1;
  EXPECT_EQ(Kind(platform_.OpenSubdirectory(directory_, "A.FAX", handle)),
            HostErrorKind::NotADirectory);
  EXPECT_EQ(Kind(platform_.OpenSubdirectory(directory_, "NONE", handle)), HostErrorKind::Missing);
}

// A path still names the file open with these facts while it leads to that file, and no
// longer once it leads to another or to nothing.
TEST_F(PlatformContract, StillNamesTellsWhetherThePathLeadsToTheOpenFile) {
  dir_.Write("A.FAX", "a");
  dir_.Write("B.FAX", "b");
  int handle = -1;
  FileFacts facts;
  ASSERT_EQ(platform_.Open(directory_, "A.FAX", Access::ReadOnly, handle, facts), 0);
  held_.push_back(handle);
  EXPECT_TRUE(platform_.StillNames(dir_ / "A.FAX", facts));
  EXPECT_FALSE(platform_.StillNames(dir_ / "B.FAX", facts));
  EXPECT_FALSE(platform_.StillNames(dir_ / "NONE.FAX", facts));
}

// A handle held leaves no more to spare; one released gives it back. (How many fewer is the
// host's count: Wine counts none.)
TEST_F(PlatformContract, SpareHandlesCountTheHandlesHeld) {
  dir_.Write("A.FAX", "a");
  std::size_t spare = platform_.SpareHandles();
  EXPECT_GT(spare, 3U);
  int held[3];
  for (int& handle : held) ASSERT_EQ(Open("A.FAX", Access::ReadOnly, handle), 0);
  EXPECT_LE(platform_.SpareHandles(), spare);
  for (int handle : held) Close(handle);
  EXPECT_EQ(platform_.SpareHandles(), spare);
}

// The primitive open opens what exists, for reading or writing, and creates nothing; its facts
// are the file's.
TEST_F(PlatformContract, OpenFileOpensOnlyWhatExists) {
  dir_.Write("A.FAX", "12345");
  for (bool write : {false, true}) {
    int handle = -1;
    FileFacts facts;
    ASSERT_EQ(OpenFile("A.FAX", write, Sharing::Reading, handle, facts), 0) << write;
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(facts.size, 5);
    EXPECT_EQ(facts.links, 1U);
    Close(handle);
    EXPECT_EQ(Kind(OpenFile("NONE.FAX", write, Sharing::Reading, handle, facts)),
              HostErrorKind::Missing);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NONE.FAX"));
  // A path from the working directory's handle opens the same file.
  int handle = -1;
  FileFacts by_path;
  ASSERT_EQ(platform_.OpenFile(kWorkingDirectory, dir_ / "A.FAX", false, Sharing::Reading, handle,
                               by_path),
            0);
  held_.push_back(handle);
  EXPECT_EQ(by_path.size, 5);
}

struct ShareCase {
  const char* name;
  Access first;
  Access second;
  bool locked;  // whether the second open, while the first is held, meets a lock
};

// A reading open lets others read; a writing one lets nobody else open the file; a dry run's
// shares as a reader does: it stops only writers, and only a writer stops it. A conflict is a
// `Locked` error.
TEST_F(PlatformContract, OpenHoldsTheLocksOfItsAccess) {
  const ShareCase cases[] = {
      {"two readers", Access::ReadOnly, Access::ReadOnly, false},
      {"reader then writer", Access::ReadOnly, Access::ReadWrite, true},
      {"writer then reader", Access::ReadWrite, Access::ReadOnly, true},
      {"two writers", Access::ReadWrite, Access::ReadWrite, true},
      {"reader then dry writer", Access::ReadOnly, Access::DryReadWrite, false},
      {"dry writer then reader", Access::DryReadWrite, Access::ReadOnly, false},
      {"two dry writers", Access::DryReadWrite, Access::DryReadWrite, false},
      {"dry writer then writer", Access::DryReadWrite, Access::ReadWrite, true},
      {"writer then dry writer", Access::ReadWrite, Access::DryReadWrite, true},
  };
  dir_.Write("SHARED.FAX", "bytes");
  for (const ShareCase& c : cases) {
    int first = -1;
    int second = -1;
    ASSERT_EQ(Open("SHARED.FAX", c.first, first), 0) << c.name;
    int error = Open("SHARED.FAX", c.second, second);
    if (c.locked) {
      EXPECT_EQ(Kind(error), HostErrorKind::Locked) << c.name;
    } else {
      EXPECT_EQ(error, 0) << c.name;
      Close(second);
    }
    Close(first);
  }
}

// A file marked read-only opens for reading only: a writing open and a dry run's are refused,
// and so is anything but a regular file, whatever the access; a missing file is not created.
TEST_F(PlatformContract, OpenRefusesWhatMayNotBeOpened) {
  dir_.Write("LOCKED.FAX", "bytes");
  MakeReadOnly(dir_ / "LOCKED.FAX");
  std::filesystem::create_directory(dir_ / "SUB.FAX");
  int handle = -1;
  EXPECT_EQ(Kind(Open("LOCKED.FAX", Access::ReadWrite, handle)), HostErrorKind::AccessRefused);
  EXPECT_EQ(Kind(Open("LOCKED.FAX", Access::DryReadWrite, handle)), HostErrorKind::AccessRefused);
  ASSERT_EQ(Open("LOCKED.FAX", Access::ReadOnly, handle), 0);
  EXPECT_EQ(ReadAll(handle), "bytes");
  for (Access access : {Access::ReadOnly, Access::ReadWrite, Access::DryReadWrite}) {
    EXPECT_EQ(Kind(Open("NONE.FAX", access, handle)), HostErrorKind::Missing);
    EXPECT_NE(Open("SUB.FAX", access, handle), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NONE.FAX"));
  // A file of two names opens for reading only: a write in place would change it under both.
  dir_.Write("ONE.FAX", "one");
  std::filesystem::create_hard_link(dir_ / "ONE.FAX", dir_ / "TWO.FAX");
  EXPECT_EQ(Kind(Open("ONE.FAX", Access::ReadWrite, handle)), HostErrorKind::SeveralNames);
  EXPECT_EQ(Kind(Open("TWO.FAX", Access::DryReadWrite, handle)), HostErrorKind::SeveralNames);
  EXPECT_EQ(Open("ONE.FAX", Access::ReadOnly, handle), 0);
}

// Whether a write could be had is answered without a handle kept or a byte written: where the
// host says no, a writing open is refused for the same kind of reason, and where a writing
// open succeeds, the host says yes. (Where the host lets the user write a file marked
// read-only, as it lets root, the mark is the shared open's to refuse.) A name that is no
// regular file is the open's to judge.
TEST_F(PlatformContract, CouldWriteAnswersAsAReadWriteOpenWould) {
  dir_.Write("FREE.FAX", "bytes");
  dir_.Write("LOCKED.FAX", "bytes");
  MakeReadOnly(dir_ / "LOCKED.FAX");
  for (const char* name : {"FREE.FAX", "LOCKED.FAX"}) {
    std::size_t spare = platform_.SpareHandles();
    int could = platform_.CouldWrite(directory_, name);
    EXPECT_EQ(platform_.SpareHandles(), spare) << name;
    int handle = -1;
    int opened = Open(name, Access::ReadWrite, handle);
    if (could != 0) {
      EXPECT_EQ(Kind(opened), Kind(could)) << name;
    }
    if (opened == 0) {
      EXPECT_EQ(could, 0) << name;
      Close(handle);
    }
  }
  EXPECT_EQ(platform_.CouldWrite(directory_, "FREE.FAX"), 0);
  EXPECT_EQ(dir_.Read("FREE.FAX"), "bytes");
  std::filesystem::create_directory(dir_ / "SUB.FAX");
  EXPECT_EQ(platform_.CouldWrite(directory_, "SUB.FAX"), 0);
  EXPECT_EQ(platform_.CouldWrite(directory_, "NONE.FAX"), 0);
}

// The two lock primitives: where the open sets the sharing they have nothing to take, else a
// lock that another handle holds is a `Locked` error.
TEST_F(PlatformContract, LocksConflictWithAnotherHoldersOrAreTheOpens) {
  dir_.Write("A.FAX", "bytes");
  int first = -1;
  int second = -1;
  FileFacts facts;
  ASSERT_EQ(OpenFile("A.FAX", false, Sharing::Nothing, first, facts), 0);
  int shared_open = OpenFile("A.FAX", false, Sharing::Reading, second, facts);
  if (shared_open != 0) {
    // The host set the sharing at the open.
    EXPECT_EQ(Kind(shared_open), HostErrorKind::Locked);
    EXPECT_EQ(platform_.Flock(first, true), 0);
    EXPECT_EQ(platform_.RecordLock(first, RecordLockMode::Write), 0);
    return;
  }
  ASSERT_EQ(platform_.Flock(first, true), 0);
  EXPECT_EQ(Kind(platform_.Flock(second, false)), HostErrorKind::Locked);
  ASSERT_EQ(platform_.RecordLock(first, RecordLockMode::Read), 0);
  EXPECT_EQ(platform_.RecordLock(second, RecordLockMode::Read), 0);
  // A write lock needs write access, and meets the other holder: refused either way.
  EXPECT_NE(platform_.RecordLock(second, RecordLockMode::Write), 0);
  // A lock goes with its handle.
  Close(first);
  EXPECT_EQ(platform_.Flock(second, true), 0);
}

// Reads stop only at the file's end, and the read that tells of a wait reads what the ordinary
// read reads, bytes, count and error, wherever it starts; a file just written is in memory.
TEST_F(PlatformContract, ReadsGiveTheBytesAtTheOffset) {
  std::string bytes(30000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  dir_.Write("A.FAX", bytes);
  int handle = -1;
  ASSERT_EQ(Open("A.FAX", Access::ReadOnly, handle), 0);
  for (std::int64_t offset : {0, 4999, 25001, 29999, 30000, 40000}) {
    std::vector<std::uint8_t> plain(25001, 0xAA);
    std::vector<std::uint8_t> told(25001, 0x55);
    std::size_t plain_moved = 1;
    std::size_t told_moved = 2;
    bool waited = true;
    EXPECT_EQ(platform_.ReadAt(handle, plain, offset, plain_moved), 0);
    EXPECT_EQ(plain_moved,
              std::min<std::size_t>(
                  25001, static_cast<std::size_t>(std::max<std::int64_t>(0, 30000 - offset))))
        << offset;
    EXPECT_TRUE(
        std::equal(plain.begin(), plain.begin() + plain_moved,
                   bytes.begin() + std::min<std::int64_t>(offset, 30000),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
        << offset;
    EXPECT_EQ(platform_.ReadCachedAt(handle, told, offset, told_moved, waited), 0);
    EXPECT_EQ(told_moved, plain_moved) << offset;
    EXPECT_TRUE(std::equal(told.begin(), told.begin() + told_moved, plain.begin())) << offset;
    EXPECT_FALSE(waited) << offset;
  }
  // Closed, the handle reads nothing.
  ASSERT_EQ(Close(handle), 0);
  std::vector<std::uint8_t> buffer(16);
  std::size_t moved;
  bool waited;
  EXPECT_NE(platform_.ReadAt(handle, buffer, 0, moved), 0);
  EXPECT_NE(platform_.ReadCachedAt(handle, buffer, 0, moved, waited), 0);
}

// A write puts the bytes at the offset and nowhere else.
TEST_F(PlatformContract, WriteAtWritesAtTheOffset) {
  dir_.Write("HEADER.FAX", "0123456789abcdefgh");
  int handle = -1;
  ASSERT_EQ(Open("HEADER.FAX", Access::ReadWrite, handle), 0);
  std::size_t moved = 0;
  ASSERT_EQ(platform_.WriteAt(handle, BytesOf("XY"), 14, moved), 0);
  EXPECT_EQ(moved, 2U);
  EXPECT_EQ(ReadAll(handle), "0123456789abcdXYgh");
  ASSERT_EQ(Close(handle), 0);
  EXPECT_EQ(dir_.Read("HEADER.FAX"), "0123456789abcdXYgh");
}

// Advice reads and changes nothing, holds no handle, and asks for nothing but a regular file.
TEST_F(PlatformContract, AdviceChangesNothingAndHoldsNoHandle) {
  dir_.Write("A.FAX", std::string(100, 'a'));
  std::filesystem::create_directory(dir_ / "SUB.FAX");
  for (const char* name : {"A.FAX", "MISSING.FAX", "SUB.FAX"}) {
    std::size_t spare = platform_.SpareHandles();
    platform_.AdviseWillNeed(directory_, name, 25001);
    platform_.AdviseWillNeed(kWorkingDirectory, dir_ / name, 25001);
    EXPECT_EQ(platform_.SpareHandles(), spare) << name << ": a handle was left open";
  }
  EXPECT_EQ(dir_.Read("A.FAX"), std::string(100, 'a'));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MISSING.FAX"));
}

// The stamp of a file just written is of today's date (asked before and after, in case the
// day turned meanwhile), in the words' ranges.
TEST_F(PlatformContract, TheStampOfAFileJustWrittenIsOfToday) {
  LocalDate before = platform_.Today();
  dir_.Write("NEW.FAX", "x");
  int handle = -1;
  ASSERT_EQ(Open("NEW.FAX", Access::ReadOnly, handle), 0);
  DosStamp stamp;
  ASSERT_EQ(platform_.FileStamp(handle, stamp), 0);
  LocalDate after = platform_.Today();
  LocalDate stamped = {1980 + (stamp.date >> 9), (stamp.date >> 5) & 15, stamp.date & 31};
  auto same = [](const LocalDate& a, const LocalDate& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
  };
  EXPECT_TRUE(same(stamped, before) || same(stamped, after))
      << stamped.year << "-" << stamped.month << "-" << stamped.day;
  EXPECT_LT(stamp.time >> 11, 24);
  EXPECT_LT((stamp.time >> 5) & 63, 60);
  EXPECT_LT(stamp.time & 31, 30);
}

// A file's identity is its device and index: the same through every handle and by its path,
// another file's differs; the facts of an entry do not follow it into a directory.
TEST_F(PlatformContract, FactsTellTheFileAndItsIdentity) {
  dir_.Write("ONE.FAX", "1");
  dir_.Write("TWO.FAX", "22");
  std::filesystem::create_directory(dir_ / "SUB");
  int one = -1;
  int again = -1;
  int two = -1;
  ASSERT_EQ(Open("ONE.FAX", Access::ReadOnly, one), 0);
  ASSERT_EQ(Open("ONE.FAX", Access::ReadOnly, again), 0);
  ASSERT_EQ(Open("TWO.FAX", Access::ReadOnly, two), 0);
  FileFacts a, b, c, by_path, by_entry, directory;
  ASSERT_EQ(platform_.Facts(one, a), 0);
  ASSERT_EQ(platform_.Facts(again, b), 0);
  ASSERT_EQ(platform_.Facts(two, c), 0);
  ASSERT_EQ(platform_.FactsOfEntry(kWorkingDirectory, dir_ / "ONE.FAX", by_path), 0);
  ASSERT_EQ(platform_.FactsOfEntry(directory_, "ONE.FAX", by_entry), 0);
  EXPECT_TRUE(SameFile(a, b));
  EXPECT_TRUE(SameFile(a, by_path));
  EXPECT_TRUE(SameFile(a, by_entry));
  EXPECT_FALSE(SameFile(a, c));
  EXPECT_EQ(a.size, 1);
  EXPECT_EQ(c.size, 2);
  EXPECT_TRUE(a.regular);
  EXPECT_TRUE(by_path.regular);
  EXPECT_FALSE(a.read_only);
  EXPECT_TRUE(a.owned_by_caller);
  ASSERT_EQ(platform_.FactsOfEntry(directory_, "SUB", directory), 0);
  EXPECT_FALSE(directory.regular);
  FileFacts none;
  EXPECT_EQ(Kind(platform_.FactsOfEntry(directory_, "NONE.FAX", none)), HostErrorKind::Missing);
  // A second name counts among the facts.
  std::filesystem::create_hard_link(dir_ / "ONE.FAX", dir_ / "LINKED.FAX");
  ASSERT_EQ(platform_.Facts(one, a), 0);
  EXPECT_EQ(a.links, 2U);
  std::string owner;
  EXPECT_EQ(platform_.OwnerName(one, owner), 0);
  EXPECT_NE(owner, "");
}

// The journal is created for its user alone, appended durably, cut back, dated, and held
// alone: a second open of it, to append or to undo, meets the lock.
TEST_F(PlatformContract, TheJournalIsAppendedHeldAloneAndPutBack) {
  std::string path = dir_ / "JOURNAL.TXT";
  int journal = -1;
  bool created = false;
  ASSERT_EQ(platform_.OpenJournal(path, journal, created), 0);
  held_.push_back(journal);
  EXPECT_TRUE(created);
  int second = -1;
  EXPECT_EQ(Kind(platform_.OpenJournal(path, second, created)), HostErrorKind::Locked);
  EXPECT_EQ(Kind(platform_.OpenJournalToUndo(path, second)), HostErrorKind::Locked);
  ASSERT_EQ(platform_.AppendDurably(journal, "one\n"), 0);
  ASSERT_EQ(platform_.AppendDurably(journal, "two\n"), 0);
  EXPECT_EQ(ReadAll(journal), "one\ntwo\n");
  ASSERT_EQ(platform_.Truncate(journal, 4), 0);
  EXPECT_EQ(ReadAll(journal), "one\n");
  ASSERT_EQ(platform_.SetModifyTime(journal, 1234567890, 123456700), 0);
  FileFacts facts;
  ASSERT_EQ(platform_.Facts(journal, facts), 0);
  EXPECT_EQ(facts.mtime_seconds, 1234567890);
  EXPECT_EQ(facts.mtime_nanos, 123456700);
  EXPECT_EQ(facts.size, 4);
  // The journal a run creates is its user's alone, which is what an undo asks of it.
  EXPECT_TRUE(facts.owned_by_caller);
  EXPECT_FALSE(facts.writable_by_others);
  EXPECT_EQ(platform_.FlushDirectoryOf(path), 0);
  ASSERT_EQ(Close(journal), 0);
  // Once closed, an undo opens it for reading and records its steps in it at once, appended
  // without waiting for the disk; then a run appends to it again.
  ASSERT_EQ(platform_.OpenJournalToUndo(path, journal), 0);
  EXPECT_EQ(ReadAll(journal), "one\n");
  ASSERT_EQ(platform_.Append(journal, "two\n"), 0);
  EXPECT_EQ(ReadAll(journal), "one\ntwo\n");
  ASSERT_EQ(platform_.AppendDurably(journal, ""), 0);
  ASSERT_EQ(platform_.Close(journal), 0);
  ASSERT_EQ(platform_.OpenJournal(path, journal, created), 0);
  held_.push_back(journal);
  EXPECT_FALSE(created);
}

// A journal that the run made and could not start goes again, and only while its path still
// names it; an undo creates none.
TEST_F(PlatformContract, AJournalThatCouldNotBeStartedIsRemoved) {
  std::string path = dir_ / "NEW.TXT";
  int journal = -1;
  bool created = false;
  ASSERT_EQ(platform_.OpenJournal(path, journal, created), 0);
  EXPECT_TRUE(created);
  EXPECT_EQ(platform_.RemoveJournal(path, journal), 0);
  EXPECT_EQ(platform_.Close(journal), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Kind(platform_.OpenJournalToUndo(path, journal)), HostErrorKind::Missing);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The path names another file than the one open: nothing is removed.
  dir_.Write("OTHER.TXT", "other");
  ASSERT_EQ(platform_.OpenJournal(path, journal, created), 0);
  held_.push_back(journal);
  EXPECT_EQ(Kind(platform_.RemoveJournal(dir_ / "OTHER.TXT", journal)), HostErrorKind::Missing);
  EXPECT_EQ(dir_.Read("OTHER.TXT"), "other");
  EXPECT_TRUE(std::filesystem::exists(path));
}

// What stands where the journal is named decides the refusal that the run reports; an undo
// refuses a journal marked read-only as the run does, since it appends to it.
TEST_F(PlatformContract, AJournalThatCannotBeWrittenIsRefused) {
  std::filesystem::create_directory(dir_ / "DIR");
  dir_.Write("LOCKED.TXT", "line\n");
  MakeReadOnly(dir_ / "LOCKED.TXT");
  const struct {
    const char* name;
    HostErrorKind kind;
  } cases[] = {{"DIR", HostErrorKind::IsADirectory},
               {"LOCKED.TXT", HostErrorKind::AccessRefused},
               {"NO/SUCH/DIR/J.TXT", HostErrorKind::Missing}};
  for (const auto& c : cases) {
    int handle = -1;
    bool created = false;
    EXPECT_EQ(Kind(platform_.OpenJournal(dir_ / c.name, handle, created)), c.kind) << c.name;
  }
  int undo = -1;
  EXPECT_EQ(Kind(platform_.OpenJournalToUndo(dir_ / "LOCKED.TXT", undo)),
            HostErrorKind::AccessRefused);
  EXPECT_EQ(dir_.Read("LOCKED.TXT"), "line\n");
}

// Each kind that callers treat apart has a host error of its own, told back as that kind, in
// words on one line; the numbers the open and the listing give an unknown error are the
// shared rule's.
TEST_F(PlatformContract, HostErrorsAndTheirKinds) {
  for (HostErrorKind kind :
       {HostErrorKind::Missing, HostErrorKind::NotADirectory, HostErrorKind::Locked,
        HostErrorKind::IsALink, HostErrorKind::IsADirectory, HostErrorKind::AccessRefused,
        HostErrorKind::Interrupted}) {
    int error = platform_.ErrorOfKind(kind);
    EXPECT_NE(error, 0);
    EXPECT_EQ(Kind(error), kind) << error;
    std::string words = platform_.ErrorWords(error);
    EXPECT_FALSE(words.empty()) << error;
    EXPECT_EQ(words.find('\n'), std::string::npos) << words;
  }
  int missing = platform_.ErrorOfKind(HostErrorKind::Missing);
  EXPECT_EQ(platform_.ErrorNumberOf(missing, HostCall::Open), ErrorNumber::FileNotFound);
  EXPECT_EQ(platform_.ErrorNumberOf(missing, HostCall::List), std::nullopt);
  int locked = platform_.ErrorOfKind(HostErrorKind::Locked);
  EXPECT_EQ(platform_.ErrorNumberOf(locked, HostCall::Open), ErrorNumber::PermissionDenied);
  EXPECT_EQ(
      platform_.ErrorNumberOf(platform_.ErrorOfKind(HostErrorKind::AccessRefused), HostCall::Read),
      ErrorNumber::PathFileAccessError);
  EXPECT_EQ(platform_.ErrorNumberOf(platform_.ErrorOfKind(HostErrorKind::AccessRefused),
                                    HostCall::DateTime),
            std::nullopt);
}

// The clock never goes back, and no break is asked for unless the user asked.
TEST_F(PlatformContract, ClockAndBreak) {
  std::int64_t first = platform_.MonotonicMillis();
  std::int64_t second = platform_.MonotonicMillis();
  EXPECT_LE(first, second);
  EXPECT_FALSE(platform_.TakeBreakRequest());
  LocalDate today = platform_.Today();
  EXPECT_GE(today.year, 1980);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace vestralo::test
