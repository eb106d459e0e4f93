// Directories laid out to mislead the program: links and special files under fax names, a file
// or a directory swapped for something else between the search and the open, and working
// directories at the host's path limit. Odd names and a directory of very many files, which
// both hosts' programs meet, are in both_hosts/hostile_dirs_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

#include "fax/journal_line.h"
#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/file_stamps.h"
#include "support/hostile_dirs_fixture.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

const std::string kMarked = std::string(14, 'm') + "\x02";
const std::string kEnd = EndLines();

// The entries of a directory that anyone opened, read or changed while it was watched.
class EntryWatch {
 public:
  explicit EntryWatch(const std::string& directory) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB);
  }
  ~EntryWatch() { close(fd_); }
  EntryWatch(const EntryWatch&) = delete;
  EntryWatch& operator=(const EntryWatch&) = delete;

  std::set<std::string> Touched() const {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[65536];
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) names.insert(event->name);  // not the directory itself
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// A target elsewhere whose access time lies before its modification time, so that even a
// relatime mount would record a read of it.
void MakeTarget(const TempDir& elsewhere) {
  elsewhere.Write("TARGET.FAX", kToAdopt);
  struct timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
  utimensat(AT_FDCWD, (elsewhere / "TARGET.FAX").c_str(), times, 0);
}

TEST(HostileDirs, LinksUnderFaxNamesAreNeverFollowedEvenAsRoot) {
  TempDir dir;
  TempDir elsewhere;
  MakeTarget(elsewhere);
  std::filesystem::create_directory(elsewhere / "SUB");
  std::filesystem::create_symlink(elsewhere / "TARGET.FAX", dir / "LINK.FAX");
  std::filesystem::create_symlink(elsewhere / "SUB", dir / "DIRLINK.FAX");
  std::filesystem::create_symlink(elsewhere / "MISSING.FAX", dir / "DANGLING.FAX");
  FileStamps before = StampsOf(elsewhere / "TARGET.FAX");
  struct Case {
    std::vector<std::string> words;
    std::string heading;
    std::string pattern;
  } cases[] = {{{}, " Checking *.fax", "*.fax"},
               {{"/F=*.*"}, " Checking *.*", "*.*"},
               {{"/F=LINK.FAX"}, " Checking LINK.FAX", "LINK.FAX"},
               {{"-n", "/F=LINK.FAX"}, " Checking LINK.FAX", "LINK.FAX"},
               {{"/D=1", "/F=LINK.FAX"}, " Checking all LINK.FAX since 1 days", "LINK.FAX"},
               {{"/F=DIRLINK.FAX"}, " Checking DIRLINK.FAX", "DIRLINK.FAX"},
               {{"/F=DANGLING.FAX"}, " Checking DANGLING.FAX", "DANGLING.FAX"}};
  const std::string real = std::filesystem::canonical(dir.path());
  for (const Case& c : cases) {
    EntryWatch watch(elsewhere.path());
    ProgramResult result = RunProgram(c.words, dir.path());
    EXPECT_EQ(result.out, BannerLines() + Lines({c.heading}) + kEnd) << c.heading;
    EXPECT_EQ(result.exit_code, 0) << c.heading;
    EXPECT_EQ(result.err, "vestralo: " + real + ": no file matches " + c.pattern + "\n")
        << c.heading;
    EXPECT_EQ(watch.Touched(), std::set<std::string>{}) << c.heading;
  }
  EXPECT_EQ(StampsOf(elsewhere / "TARGET.FAX"), before);
  EXPECT_EQ(elsewhere.Read("TARGET.FAX"), kToAdopt);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "MISSING.FAX"));
}

// What the search found is replaced by a link or a FIFO just before the sampling open or the
// adoption open; the open refuses whatever it finds in its place, and reads nothing through it.
TEST(HostileDirs, FileSwappedAfterTheSearchIsRefused) {
  enum class Swap { kLinkToFile, kLinkToDirectory, kFifo };
  struct Case {
    std::string what;
    Swap swap;
    int open;  // 1 for the sampling open of C.FAX, 2 for its adoption open
  } cases[] = {
      {"link to a file, sampling", Swap::kLinkToFile, 1},
      {"link to a file, adoption", Swap::kLinkToFile, 2},
      {"link to a directory, sampling", Swap::kLinkToDirectory, 1},
      {"link to a directory, adoption", Swap::kLinkToDirectory, 2},
      {"FIFO, sampling", Swap::kFifo, 1},
      {"FIFO, adoption", Swap::kFifo, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir elsewhere;
    MakeTarget(elsewhere);
    std::filesystem::create_directory(elsewhere / "SUB");
    FileStamps before = StampsOf(elsewhere / "TARGET.FAX");
    dir.Write("C.FAX", kToAdopt);
    dir.Write("D.FAX", kToAdopt);
    std::string swapped = dir / "C.FAX";
    int fifo = -1;
    int opens = 0;
    FaultPlatform platform(dir.path());
    platform.before = [&](Call call, const std::string& path) {
      if (call != Call::OpenFile || path != swapped || ++opens != c.open) return;
      std::filesystem::remove(swapped);
      switch (c.swap) {
        case Swap::kLinkToFile:
          std::filesystem::create_symlink(elsewhere / "TARGET.FAX", swapped);
          break;
        case Swap::kLinkToDirectory:
          std::filesystem::create_symlink(elsewhere / "SUB", swapped);
          break;
        case Swap::kFifo:
          // Bytes wait in it: a read by the program would take them.
          mkfifo(swapped.c_str(), 0644);
          fifo = open(swapped.c_str(), O_RDWR | O_NONBLOCK);
          ASSERT_EQ(write(fifo, "held", 4), 4);
          break;
      }
    };
    EntryWatch watch(elsewhere.path());
    int code = vestralo::RunProgram(platform, "", {});
    std::vector<std::string> lines = {" Checking *.fax", "", " Checking C.FAX"};
    if (c.open == 2) lines.insert(lines.end(), {"", "2-D coded Fax, adopting"});
    lines.push_back("Error # 75  occured");
    EXPECT_EQ(platform.out, BannerLines() + Lines(lines)) << c.what;
    EXPECT_EQ(code, 75) << c.what;
    EXPECT_EQ(watch.Touched(), std::set<std::string>{}) << c.what;
    EXPECT_EQ(StampsOf(elsewhere / "TARGET.FAX"), before) << c.what;
    EXPECT_EQ(elsewhere.Read("TARGET.FAX"), kToAdopt) << c.what;
    EXPECT_EQ(dir.Read("D.FAX"), kToAdopt) << c.what;
    if (fifo >= 0) {
      char held[8] = {};
      EXPECT_EQ(read(fifo, held, sizeof held), 4) << c.what;
      close(fifo);
    }
  }
}

// The directory that the search listed (IN) is renamed and a link to another directory put in
// its place, after the listing or between a file's sampling open and its adoption open. The run
// works on in the directory it listed, and no byte of the other directory is read or changed.
struct DirectorySwap {
  TempDir dir;        // holds IN, the listed directory
  TempDir elsewhere;  // what the link points to, with files of the same names
  FileStamps before;

  DirectorySwap() {
    std::filesystem::create_directory(dir / "IN");
    dir.Write("IN/C.FAX", kToAdopt);
    dir.Write("IN/D.FAX", kToAdopt);
    MakeTarget(elsewhere);
    std::filesystem::rename(elsewhere / "TARGET.FAX", elsewhere / "C.FAX");
    elsewhere.Write("D.FAX", kToAdopt);
    before = StampsOf(elsewhere / "C.FAX");
  }
  void Swap() const {
    std::filesystem::rename(dir / "IN", dir / "OLD");
    std::filesystem::create_directory_symlink(elsewhere.path(), dir / "IN");
  }
  // `watch` has watched the other directory since before the run.
  void ExpectRunWorkedOnTheListedDirectory(const std::string& out, int code,
                                           const EntryWatch& watch, const std::string& what) const {
    EXPECT_EQ(watch.Touched(), std::set<std::string>{}) << what;
    EXPECT_EQ(StampsOf(elsewhere / "C.FAX"), before) << what;
    EXPECT_EQ(out, Report(" Checking IN\\*.FAX", AdoptedBlock("C.FAX") + AdoptedBlock("D.FAX")))
        << what;
    EXPECT_EQ(code, 0) << what;
    EXPECT_EQ(dir.Read("OLD/C.FAX"), Adopted(kToAdopt)) << what;
    EXPECT_EQ(dir.Read("OLD/D.FAX"), Adopted(kToAdopt)) << what;
    EXPECT_EQ(elsewhere.Snapshot(),
              (std::map<std::string, std::string>{{"C.FAX", kToAdopt}, {"D.FAX", kToAdopt}}))
        << what;
  }
};

TEST(HostileDirs, DirectorySwappedForALinkAfterTheListingRedirectsNothing) {
  struct Case {
    std::string what;
    int open;  // the open before which the swap is made: 1 C.FAX's sampling, 2 its adoption
    bool cold = false;  // C.FAX's reads wait, so D.FAX is advised after the swap
  } cases[] = {{"after the listing", 1},
               {"between the sampling and the adoption", 2},
               {"after the listing, with advice", 1, true}};
  for (const Case& c : cases) {
    DirectorySwap swap;
    FaultPlatform platform(swap.dir.path());
    platform.cached = !c.cold;
    int opens = 0;
    platform.before = [&](Call call, const std::string&) {
      if (call == Call::OpenFile && ++opens == c.open) swap.Swap();
    };
    EntryWatch watch(swap.elsewhere.path());
    int code = vestralo::RunProgram(platform, "/F=IN\\*.FAX", {});
    swap.ExpectRunWorkedOnTheListedDirectory(platform.out, code, watch, c.what);
    EXPECT_EQ(
        std::count(platform.log.begin(), platform.log.end(), "advise " + swap.dir / "IN/D.FAX"),
        c.cold ? 1 : 0)
        << c.what;
  }
}

// The same swap made for real by the test while the program is held at the system call that
// opens C.FAX (its first: the sampling; its second: the adoption).
TEST(HostileDirs, DirectorySwappedWhileTheProgramIsHeldRedirectsNothing) {
  for (int open : {1, 2}) {
    std::string what = open == 1 ? "at the sampling open" : "at the adoption open";
    DirectorySwap swap;
    EntryWatch watch(swap.elsewhere.path());
    LaunchOptions setup;
    setup.traced = true;
    ProgramProcess process({"/F=IN\\*.FAX"}, swap.dir.path(), setup);
    int opens = 0;
    bool held = process.child().HoldAt([&](const SystemCall& call) {
      return (call.number == SYS_openat &&
              MemoryText(process.child().pid(), call.arguments[1]) == "C.FAX" && ++opens == open) ||
             StartsTheEnd(call);
    });
    ASSERT_TRUE(held) << what;
    ASSERT_EQ(opens, open) << what;
    swap.Swap();
    process.child().Release();
    ProgramResult result = process.Wait();
    swap.ExpectRunWorkedOnTheListedDirectory(result.out, result.exit_code, watch, what);
    EXPECT_EQ(result.err, "") << what;
  }
}

// The working directory's path is swapped for a link to another directory at the moment after
// the program took its text, before the search lists it: the run works in the directory it started
// in (or that -C entered), which it holds; a run with a journal, whose lines would name the
// other directory's files, ends with 75 before it writes a byte.
TEST(HostileDirs, WorkingDirectorySwappedAfterItsPathWasTakenRedirectsNothing) {
  struct Case {
    std::string what;
    bool enter;  // -C IN from the directory above, else started in IN
    bool journalled;
  } cases[] = {{"started there", false, false},
               {"entered with -C", true, false},
               {"with a journal", false, true}};
  for (const Case& c : cases) {
    DirectorySwap swap;
    TempDir journal_dir;
    std::vector<std::string> words;
    if (c.enter) words = {"-C", "IN"};
    if (c.journalled) words.insert(words.end(), {"--journal", journal_dir / "J"});
    EntryWatch watch(swap.elsewhere.path());
    LaunchOptions setup;
    setup.traced = true;
    ProgramProcess process(words, c.enter ? swap.dir.path() : swap.dir / "IN", setup);
    bool taken = false;
    bool held = process.child().HoldAt([&](const SystemCall& call) {
      if (taken || StartsTheEnd(call)) return true;
      taken = call.number == SYS_getcwd;
      return false;
    });
    ASSERT_TRUE(held && taken) << c.what;
    swap.Swap();
    process.child().Release();
    ProgramResult result = process.Wait();
    EXPECT_EQ(watch.Touched(), std::set<std::string>{}) << c.what;
    EXPECT_EQ(StampsOf(swap.elsewhere / "C.FAX"), swap.before) << c.what;
    EXPECT_EQ(swap.elsewhere.Snapshot(),
              (std::map<std::string, std::string>{{"C.FAX", kToAdopt}, {"D.FAX", kToAdopt}}))
        << c.what;
    std::string real = std::filesystem::canonical(swap.dir.path());
    if (c.journalled) {
      EXPECT_EQ(result.out, ErrorReport(" Checking *.fax", AdoptedBlock("C.FAX"), 75)) << c.what;
      EXPECT_EQ(result.err, "vestralo: " + real +
                                "/IN/C.FAX: Path/File access error (error 75): its path leads to "
                                "another file now\n")
          << c.what;
      EXPECT_EQ(result.exit_code, 75) << c.what;
      EXPECT_EQ(swap.dir.Read("OLD/C.FAX"), kToAdopt) << c.what;
      EXPECT_EQ(journal_dir.Read("J"), kJournalHeader) << c.what;
    } else {
      EXPECT_EQ(result.out,
                Report(" Checking *.fax", AdoptedBlock("C.FAX") + AdoptedBlock("D.FAX")))
          << c.what;
      EXPECT_EQ(result.err, "") << c.what;
      EXPECT_EQ(result.exit_code, 0) << c.what;
      EXPECT_EQ(swap.dir.Read("OLD/C.FAX"), Adopted(kToAdopt)) << c.what;
      EXPECT_EQ(swap.dir.Read("OLD/D.FAX"), Adopted(kToAdopt)) << c.what;
    }
  }
}

// On a cold directory the files ahead are advised; one swapped for a link or a FIFO right before
// its advice is neither followed nor read by the advice, and its own open refuses it as before.
TEST(HostileDirs, FileSwappedBeforeItsAdviceIsRefusedAtItsTurn) {
  for (bool fifo_case : {false, true}) {
    std::string what = fifo_case ? "FIFO" : "link to a file";
    TempDir dir;
    TempDir elsewhere;
    MakeTarget(elsewhere);
    FileStamps before = StampsOf(elsewhere / "TARGET.FAX");
    dir.Write("A.FAX", kToAdopt);
    dir.Write("C.FAX", kToAdopt);
    dir.Write("D.FAX", kToAdopt);
    std::string swapped = dir / "C.FAX";
    int fifo = -1;
    FaultPlatform platform(dir.path());
    platform.cached = false;
    platform.before = [&](Call call, const std::string& path) {
      if (call != Call::AdviseWillNeed || path != swapped) return;
      std::filesystem::remove(swapped);
      if (fifo_case) {
        mkfifo(swapped.c_str(), 0644);
        fifo = open(swapped.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_EQ(write(fifo, "held", 4), 4);
      } else {
        std::filesystem::create_symlink(elsewhere / "TARGET.FAX", swapped);
      }
    };
    EntryWatch watch(elsewhere.path());
    int code = vestralo::RunProgram(platform, "", {});
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "advise " + swapped), 1) << what;
    EXPECT_EQ(platform.out, BannerLines() + Lines({" Checking *.fax", "", " Checking A.FAX", "",
                                                   "2-D coded Fax, adopting", "", " Checking C.FAX",
                                                   "Error # 75  occured"}))
        << what;
    EXPECT_EQ(code, 75) << what;
    EXPECT_EQ(watch.Touched(), std::set<std::string>{}) << what;
    EXPECT_EQ(StampsOf(elsewhere / "TARGET.FAX"), before) << what;
    EXPECT_EQ(dir.Read("D.FAX"), kToAdopt) << what;
    if (fifo >= 0) {
      char held[8] = {};
      EXPECT_EQ(read(fifo, held, sizeof held), 4) << what;
      close(fifo);
    }
  }
}

// A FIFO and device nodes under fax names: the run neither hangs nor opens them, whether the
// pattern matches them or names them. Device nodes need the right to make them (root).
TEST(HostileDirs, FifosAndDevicesUnderFaxNamesAreNeverOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "PIPE.FAX").c_str(), 0644), 0);
  int fifo = open((dir / "PIPE.FAX").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_EQ(write(fifo, "held", 4), 4);
  std::vector<std::string> patterns = {"*.FAX", "*.*", "PIPE.FAX"};
  // Like /dev/null and /dev/zero: opening either would succeed, and reading the second gives
  // all the zeros a sample wants.
  if (mknod((dir / "NULL.FAX").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
      mknod((dir / "ZERO.FAX").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {
    patterns.insert(patterns.end(), {"NULL.FAX", "ZERO.FAX"});
  } else {
    RecordProperty("devices", "mknod refused: only the FIFO was tried");
  }
  for (const std::string& pattern : patterns) {
    EntryWatch watch(dir.path());
    ProgramProcess process({"/F=" + pattern}, dir.path());
    ProgramResult result = process.Wait(std::chrono::seconds(60));
    EXPECT_EQ(result.out, Report(" Checking " + pattern, "")) << pattern;
    EXPECT_EQ(result.exit_code, 0) << pattern;
    EXPECT_EQ(result.err, "vestralo: " + std::filesystem::canonical(dir.path()).string() +
                              ": no file matches " + pattern + "\n")
        << pattern;
    EXPECT_EQ(watch.Touched(), std::set<std::string>{}) << pattern;
  }
  char held[8] = {};
  EXPECT_EQ(read(fifo, held, sizeof held), 4);
  close(fifo);
}

// A chain of directories below `base` whose path is `length` bytes long, made and removed
// through descriptors so that it may pass the host's path limit.
class DeepDirectory {
 public:
  DeepDirectory(const std::string& base, std::size_t length) : path_(base) {
    fds_.push_back(open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    while (path_.size() < length) {
      std::size_t rest = length - path_.size() - 1;
      std::string name(rest > 400 ? 200 : rest > 200 ? rest / 2 : rest, 'D');
      mkdirat(fds_.back(), name.c_str(), 0755);
      fds_.push_back(openat(fds_.back(), name.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
      names_.push_back(name);
      path_ += "/" + name;
    }
  }
  ~DeepDirectory() {
    for (const std::string& file : files_) unlinkat(fds_.back(), file.c_str(), 0);
    for (std::size_t i = fds_.size() - 1; i > 0; --i) {
      close(fds_[i]);
      unlinkat(fds_[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(fds_[0]);
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) {
    int fd = openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    files_.push_back(name);
  }
  std::string Read(const std::string& name) const {
    int fd = openat(fds_.back(), name.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(4096, '\0');
    ssize_t got = read(fd, bytes.data(), bytes.size());
    close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

 private:
  std::string path_;
  std::vector<int> fds_;
  std::vector<std::string> names_;
  std::vector<std::string> files_;
};

// The qualified name of a file is "C:", the working directory and "\" before its name, and may
// be as long as the host's path limit (PATH_MAX - 1 bytes).
TEST(HostileDirs, WorkingDirectoryAtThePathLimit) {
  constexpr std::size_t kLimit = PATH_MAX - 1;
  const std::size_t fits = kLimit - std::string("C:\\C.FAX").size();  // so does "*.FAX"
  struct Case {
    std::string what;
    std::size_t length;
    int code;
    std::string tail;     // what follows the summary line
    std::string c_after;  // C.FAX's bytes after the run
  };
  const std::string kDone = MarkedBlock("B.FAX") + AdoptedBlock("C.FAX") + kEnd;
  const Case cases[] = {
      {"about 4000 bytes deep", 4000, 0, kDone, Adopted(kToAdopt)},
      {"names just at the limit", fits, 0, kDone, Adopted(kToAdopt)},
      {"pattern one byte past the limit", fits + 1, 64, ErrorLine(64), kToAdopt},
      {"the directory itself beyond the limit", 5000, 64, ErrorLine(64), kToAdopt},
  };
  for (const Case& c : cases) {
    TempDir base;
    DeepDirectory deep(base.path(), c.length);
    ASSERT_EQ(deep.path().size(), c.length);
    deep.Write("B.FAX", kMarked);
    deep.Write("C.FAX", kToAdopt);
    ProgramProcess process({}, deep.path());
    ProgramResult result = process.Wait();
    EXPECT_EQ(result.out, BannerLines() + Lines({" Checking *.fax"}) + c.tail) << c.what;
    EXPECT_EQ(result.exit_code, c.code) << c.what;
    EXPECT_EQ(result.err, c.code == 0 ? ""
                                      : "vestralo: Bad file name (error 64): the pattern *.fax is "
                                        "too long once its directory is put before it\n")
        << c.what;
    EXPECT_EQ(deep.Read("B.FAX"), kMarked) << c.what;
    EXPECT_EQ(deep.Read("C.FAX"), c.c_after) << c.what;
  }
  // A name that passes the limit where the pattern fits: it is reported, and its error comes at
  // its sampling. A journal's check of each file, which comes first, must not change that.
  for (bool journalled : {false, true}) {
    std::string what = journalled ? "long name, with a journal" : "long name";
    TempDir base;
    DeepDirectory deep(base.path(), fits);
    deep.Write("ABCDEFGH.FAX", kToAdopt);
    deep.Write("C.FAX", kToAdopt);
    std::vector<std::string> words;
    if (journalled) words = {"--journal", base / "JOURNAL"};
    ProgramProcess process(words, deep.path());
    ProgramResult result = process.Wait();
    EXPECT_EQ(result.out, BannerLines() + Lines({" Checking *.fax"}) +
                              FileBlock("ABCDEFGH.FAX", {}) + ErrorLine(64))
        << what;
    EXPECT_EQ(result.exit_code, 64) << what;
    EXPECT_EQ(result.err, "vestralo: Bad file name (error 64)\n") << what;
    EXPECT_EQ(deep.Read("ABCDEFGH.FAX"), kToAdopt) << what;
    EXPECT_EQ(deep.Read("C.FAX"), kToAdopt) << what;
  }
  // From a shallow directory, a pattern whose qualified text passes the limit.
  TempDir dir;
  dir.Write("C.FAX", kToAdopt);
  std::string pattern;
  while (pattern.size() < kLimit) pattern += "A\\";
  pattern += "*.FAX";
  ProgramResult result = RunProgram({"/F=" + pattern}, dir.path());
  // The pattern does not fit the rest of the " Checking " line and starts a line of its own.
  EXPECT_EQ(result.out, BannerLines() + Lines({" Checking ", pattern, "Error # 64  occured"}));
  EXPECT_EQ(result.exit_code, 64);
  EXPECT_EQ(dir.Read("C.FAX"), kToAdopt);
}

}  // namespace
}  // namespace vestralo::test
