// The POSIX platform where the host behaves unusually: a file system that does not report the
// type of directory entries, a lock refused for a reason other than another holder, and a
// directory listed again in the same run.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "files/directory_search.h"
#include "files/path_resolver.h"
#include "platform/posix_platform.h"
#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Whether readdir(3) reports DT_UNKNOWN for every entry of the directory but "." and "..".
bool TypesUnreported(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  bool unknown = true;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != ".." && entry->d_type != DT_UNKNOWN) unknown = false;
  }
  closedir(dir);
  return unknown;
}

// An ext2 file system without the file type feature, made from a directory and mounted on a
// loop device: its directory entries carry no type. Needs root and loop devices.
class UntypedVolume {
 public:
  UntypedVolume(const std::string& contents, const std::string& image, const std::string& mount)
      : mount_(mount) {
    std::string make =
        "mke2fs -q -t ext2 -O ^filetype -d '" + contents + "' '" + image + "' 1M >/dev/null 2>&1";
    mounted_ =
        geteuid() == 0 && std::system(make.c_str()) == 0 &&
        std::system(("mount -o loop '" + image + "' '" + mount + "' 2>/dev/null").c_str()) == 0;
  }
  ~UntypedVolume() {
    if (mounted_ && std::system(("umount '" + mount_ + "'").c_str()) != 0) {
      ADD_FAILURE() << "could not unmount " << mount_;
    }
  }
  UntypedVolume(const UntypedVolume&) = delete;
  UntypedVolume& operator=(const UntypedVolume&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string mount_;
  bool mounted_ = false;
};

TEST(PlatformLayer, EntriesOfUnreportedTypeAreJudgedByTheirOwnStat) {
  TempDir dir;
  std::filesystem::create_directory(dir / "contents");
  std::filesystem::create_directory(dir / "mount");
  dir.Write("contents/A.FAX", std::string(40, 'x'));
  std::filesystem::create_symlink("A.FAX", dir / "contents/LINK.FAX");
  std::filesystem::create_directory(dir / "contents/SUB.FAX");
  ASSERT_EQ(mkfifo((dir / "contents/PIPE.FAX").c_str(), 0644), 0);
  UntypedVolume volume(dir / "contents", dir / "volume.img", dir / "mount");
  if (!volume.mounted()) GTEST_SKIP() << "needs root, mke2fs and a loop device";
  ASSERT_TRUE(TypesUnreported(dir / "mount"));
  ProgramResult result = RunProgram({"/F=*.*"}, dir / "mount");
  EXPECT_EQ(result.out, Report(" Checking *.*", AdoptedBlock("A.FAX")));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("mount/A.FAX"), Adopted(std::string(40, 'x')));
}

// The two lock calls of an open failed for another reason than a holder, or for a holder; the
// record lock is the second lock of each open.
TEST(PlatformLayer, LockRefusedForAnotherReasonThanAHolder) {
  const std::string plain(40, 'x');
  const std::vector<std::string> done = {"", "2-D coded Fax, adopting", "", "have fun"};
  struct Case {
    std::string what;
    Call call;
    int nth;  // the call that fails: 1 the sampling's, 2 the adoption's
    int error;
    int code;
    bool dry_run;
    std::vector<std::string> lines;  // after the " Checking A.FAX" line
  } cases[] = {
      {"no lock left for the sampling", Call::Flock, 1, ENOLCK, 75, false, {"Error # 75  occured"}},
      {"no lock left for the adoption",
       Call::Flock,
       2,
       ENOLCK,
       75,
       false,
       {"", "2-D coded Fax, adopting", "Error # 75  occured"}},
      {"no lock left in a dry run",
       Call::Flock,
       2,
       ENOLCK,
       75,
       true,
       {"", "2-D coded Fax, would be adopted", "Error # 75  occured"}},
      {"interrupted, then granted", Call::Flock, 2, EINTR, 0, false, done},
      {"record lock held by another (EAGAIN)",
       Call::RecordLock,
       1,
       EAGAIN,
       70,
       false,
       {"Error # 70  occured"}},
      {"record lock held by another (EACCES)",
       Call::RecordLock,
       2,
       EACCES,
       70,
       false,
       {"", "2-D coded Fax, adopting", "Error # 70  occured"}},
      {"no record lock left", Call::RecordLock, 1, ENOLCK, 75, false, {"Error # 75  occured"}},
      {"record lock refused as invalid",
       Call::RecordLock,
       2,
       EINVAL,
       75,
       false,
       {"", "2-D coded Fax, adopting", "Error # 75  occured"}},
      {"no record lock left in a dry run",
       Call::RecordLock,
       2,
       ENOLCK,
       75,
       true,
       {"", "2-D coded Fax, would be adopted", "Error # 75  occured"}},
      {"record lock interrupted, then granted", Call::RecordLock, 2, EINTR, 0, false, done},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", plain);
    FaultPlatform platform(dir.path());
    platform.faults = {{c.call, c.nth, c.error}};
    RunOptions options;
    options.dry_run = c.dry_run;
    int code = RunProgram(platform, "", options);
    std::vector<std::string> lines = {" Checking *.fax", "", " Checking A.FAX"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(platform.out, BannerLines() + Lines(lines)) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(dir.Read("A.FAX"), c.code == 0 ? Adopted(plain) : plain) << c.what;
  }
}

std::vector<std::string> AllNames(DirectorySearch& search, const std::string& pattern) {
  std::vector<std::string> names;
  for (FoundFile file = search.FirstName(pattern); !file.name.empty(); file = search.NextName()) {
    names.push_back(file.name);
  }
  return names;
}

// The listing tells directories from regular files and from links to either; a subdirectory is
// opened relative to the held handle, and a link or a file in its place is refused.
TEST(PlatformLayer, SubdirectoryIsOpenedRelativeToItsParentAndNeverThroughALink) {
  TempDir dir;
  TempDir elsewhere;
  std::filesystem::create_directory(dir / "SUB");
  dir.Write("SUB/A.FAX", "a");
  dir.Write("FILE.FAX", "f");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir / "LINK");
  std::filesystem::create_symlink(dir / "FILE.FAX", dir / "FILELINK");
  PosixPlatform platform;
  int parent = -1;
  ASSERT_EQ(platform.OpenDirectory(dir.path(), parent), 0);
  std::vector<DirEntry> entries;
  ASSERT_EQ(platform.ListDirectory(parent, entries), 0);
  std::map<std::string, std::pair<bool, bool>> listed;
  for (const DirEntry& entry : entries) listed[entry.name] = {entry.regular, entry.directory};
  EXPECT_EQ(listed, (std::map<std::string, std::pair<bool, bool>>{{"FILE.FAX", {true, false}},
                                                                  {"FILELINK", {false, false}},
                                                                  {"LINK", {false, false}},
                                                                  {"SUB", {false, true}}}));
  struct Case {
    std::string name;
    HostErrorKind refusal;
  } refused[] = {{"LINK", HostErrorKind::IsALink},
                 {"FILELINK", HostErrorKind::IsALink},
                 {"FILE.FAX", HostErrorKind::NotADirectory},
                 {"GONE", HostErrorKind::Missing}};
  for (const Case& c : refused) {
    int handle = -1;
    int error = platform.OpenSubdirectory(parent, c.name, handle);
    EXPECT_NE(error, 0) << c.name;
    EXPECT_EQ(platform.KindOf(error), c.refusal) << c.name;
  }
  // Opened by the held handle: the parent renamed away still leads to its own subdirectory.
  std::filesystem::rename(dir / "SUB", dir / "MOVED");
  std::filesystem::create_directory(dir / "SUB");
  std::filesystem::rename(dir / "MOVED", elsewhere / "SUB");
  int sub = -1;
  ASSERT_EQ(platform.OpenSubdirectory(parent, "SUB", sub), 0);
  ASSERT_EQ(platform.ListDirectory(sub, entries), 0);
  EXPECT_TRUE(entries.empty());
  platform.Close(sub);
  platform.Close(parent);
}

TEST(PlatformLayer, DirectoryListedAgainInTheSameRunIsListedAfresh) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  dir.Write("sub/IN.FAX", "x");
  dir.Write("old.fax", "x");
  dir.Write("KEEP.FAX", "x");
  FaultPlatform platform(dir.path());
  DriveTable drives(platform);
  PathResolver resolver(platform, drives);
  DirectorySearch search(platform, drives, resolver);
  // Resolving SUB lists the working directory on the way.
  EXPECT_EQ(AllNames(search, "SUB\\*.FAX"), std::vector<std::string>{"IN.FAX"});
  std::filesystem::remove(dir / "old.fax");
  dir.Write("new.fax", "x");
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(AllNames(search, "*.FAX"), (std::vector<std::string>{"KEEP.FAX", "NEW.FAX"})) << pass;
  }
  FoundFile found = search.FirstName("NEW.FAX");
  EXPECT_EQ(resolver.HostPath("C:" + found.directory + "\\" + found.name), dir / "new.fax");
}

// Names of one directory share the host path found for it, until that directory is listed again.
TEST(PlatformLayer, DirectoryRenamedAndListedAgainIsFoundUnderItsNewName) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  dir.Write("sub/IN.FAX", "x");
  dir.Write("sub/OUT.FAX", "x");
  PosixPlatform platform;
  DriveTable drives(platform);
  PathResolver resolver(platform, drives);
  std::string directory = "C:" + dir.path() + "/SUB/";
  EXPECT_EQ(resolver.HostPath(directory + "IN.FAX"), dir / "sub/IN.FAX");
  EXPECT_EQ(resolver.HostPath(directory + "OUT.FAX"), dir / "sub/OUT.FAX");
  std::filesystem::rename(dir / "sub", dir / "Sub");
  resolver.Relist(dir.path());
  EXPECT_EQ(resolver.HostPath(directory + "IN.FAX"), dir / "Sub/IN.FAX");
  EXPECT_EQ(resolver.HostPath("C:" + dir.path() + "\\SUB\\OUT.FAX"), dir / "Sub/OUT.FAX");
}

// Counts the ordinary reads, also those that the read which tells of a wait makes again.
class ReadCounting : public PosixPlatform {
 public:
  int reads = 0;
  int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
             std::size_t& moved) override {
    ++reads;
    return PosixPlatform::ReadAt(handle, buffer, offset, moved);
  }
};

// A read that does not wait and reaches what was asked, or the file's end, is the whole read:
// it is not made again the ordinary way (what it reads is the contract's).
TEST(PlatformLayer, ReadThatDidNotWaitIsNotMadeAgain) {
  TempDir dir;
  dir.Write("A.FAX", std::string(30000, 'a'));
  ReadCounting platform;
  int handle;
  FileFacts facts;
  ASSERT_EQ(platform.Open(kWorkingDirectory, dir / "A.FAX", Access::ReadOnly, handle, facts), 0);
  for (std::int64_t offset : {0, 4999, 25001, 29999, 30000, 40000}) {
    std::vector<std::uint8_t> told(25001);
    std::size_t moved = 0;
    bool waited = true;
    EXPECT_EQ(platform.ReadCachedAt(handle, told, offset, moved, waited), 0);
    EXPECT_EQ(platform.reads, 0) << offset << ": read again";
  }
  platform.Close(handle);
  // A read that the host refuses, for real: a directory's handle reads nothing.
  std::vector<std::uint8_t> buffer(16);
  std::size_t moved;
  bool waited;
  int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  EXPECT_EQ(platform.ReadAt(directory, buffer, 0, moved), EISDIR);
  EXPECT_EQ(platform.ReadCachedAt(directory, buffer, 0, moved, waited), EISDIR);
  close(directory);
}

// Where only the first pages are in memory, the read that does not wait stops short of the
// file's end, and what is then read the ordinary way is all of it. (Whether it says that it
// waited is the kernel's race: the read that does not wait may start the disk and find it done.)
TEST(PlatformLayer, ReadOfAFilePartlyInMemoryReadsItAll) {
  TempDir dir;
  std::string bytes(30000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  dir.Write("A.FAX", bytes);
  if (!dir.Evict("A.FAX", 16384)) GTEST_SKIP() << "the page cache keeps the files here";
  PosixPlatform platform;
  int handle;
  FileFacts facts;
  ASSERT_EQ(platform.Open(kWorkingDirectory, dir / "A.FAX", Access::ReadOnly, handle, facts), 0);
  std::vector<std::uint8_t> told(25001, 0x55);
  std::size_t moved = 0;
  bool waited = false;
  EXPECT_EQ(platform.ReadCachedAt(handle, told, 0, moved, waited), 0);
  EXPECT_EQ(moved, told.size());
  EXPECT_EQ(told, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 25001));
  platform.Close(handle);
}

// The handles to spare follow the soft limit and every handle the process holds.
TEST(PlatformLayer, SpareHandlesAreTheLimitLessTheHandlesOpen) {
  PosixPlatform platform;
  struct rlimit before = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  std::size_t in_use = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++in_use;
  }
  // The listing above held one descriptor of its own, as the platform's does.
  struct rlimit lowered = before;
  lowered.rlim_cur = in_use + 10;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::size_t spare = platform.SpareHandles();
  int held[3];
  for (int& fd : held) fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::size_t fewer = platform.SpareHandles();
  for (int fd : held) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(spare, 10u);
  EXPECT_EQ(fewer, 7u);
}

// Advice given on a link to a FIFO and on a FIFO holding bytes returns at once and takes
// nothing from it; no advice leaves a handle open.
TEST(PlatformLayer, AdviceLeavesAFifoAlone) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "PIPE.FAX").c_str(), 0644), 0);
  int fifo = open((dir / "PIPE.FAX").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_EQ(write(fifo, "held", 4), 4);
  std::filesystem::create_symlink(dir / "PIPE.FAX", dir / "LINK.FAX");
  PosixPlatform platform;
  for (const char* name : {"LINK.FAX", "PIPE.FAX"}) {
    std::size_t spare = platform.SpareHandles();
    platform.AdviseWillNeed(kWorkingDirectory, dir / name, 25001);
    EXPECT_EQ(platform.SpareHandles(), spare) << name << ": a handle was left open";
  }
  char held[8] = {};
  EXPECT_EQ(read(fifo, held, sizeof held), 4);
  close(fifo);
}

}  // namespace
}  // namespace vestralo::test
