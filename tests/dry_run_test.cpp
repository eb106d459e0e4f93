// "-n" where the host refuses or holds a file: a read-only file, another process's locks, a
// second run over the same files while a dry run holds them. The dry run's own report, with
// nothing on disk changed, is in both_hosts/dry_run_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Where the run would be refused, the dry run is too; a lock that only stops writers (a shared
// one) stops the run's adoption, never the dry run's, which takes the locks of a reading open.
TEST(DryRun, MeetsTheErrorsTheRealRunWouldMeet) {
  auto holding = [](short type, bool record) {
    return [type, record](const std::string& path) {
      int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      if (record) {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &lock);
      } else {
        flock(fd, type == F_WRLCK ? LOCK_EX : LOCK_SH);
      }
      return fd;
    };
  };
  struct Case {
    std::string what;
    std::function<int(const std::string&)> prepare;  // returns a descriptor to keep open
    int code;                                        // of the run at its adoption
    int dry_code;
  } cases[] = {
      {"read-only file",
       [](const std::string& path) {
         chmod(path.c_str(), 0444);
         return -1;
       },
       75, 75},
      {"shared lock held elsewhere", holding(F_RDLCK, false), 70, 0},
      {"record lock held elsewhere", holding(F_RDLCK, true), 70, 0},
      {"exclusive lock held elsewhere", holding(F_WRLCK, false), 70, 70},
      {"write record lock held elsewhere", holding(F_WRLCK, true), 70, 70},
  };
  for (const Case& c : cases) {
    for (bool dry : {true, false}) {
      TempDir dir;
      dir.Write("A.FAX", std::string(40, 'x'));
      int fd = c.prepare(dir / "A.FAX");
      std::vector<std::string> words;
      if (dry) words.push_back("-n");
      ProgramResult result = RunProgram(words, dir.path());
      if (fd >= 0) close(fd);
      int code = dry ? c.dry_code : c.code;
      std::string what = c.what + (dry ? " (dry run)" : "");
      if (c.code == 70 && code == 70 && c.dry_code == 70) {
        // An exclusive lock stops the sampling's reading open already.
        EXPECT_EQ(result.out, BannerLines() + Lines({" Checking *.fax", "", " Checking A.FAX",
                                                     "Error # 70  occured"}))
            << what;
      } else {
        EXPECT_EQ(result.out,
                  BannerLines() +
                      Lines({" Checking *.fax", "", " Checking A.FAX", "",
                             dry ? "2-D coded Fax, would be adopted" : "2-D coded Fax, adopting",
                             code == 0 ? "" : "Error # " + std::to_string(code) + "  occured"}) +
                      (code == 0 ? Lines({"have fun"}) : ""))
            << what;
      }
      EXPECT_EQ(result.exit_code, code) << what;
      EXPECT_EQ(dir.Read("A.FAX"), std::string(40, 'x')) << what;
    }
  }
}

// Two dry runs over one directory at once: the first is held while it holds the locks of its
// adoption's open, and a second process runs over the same files then. It reads them all, and
// only a real run's write is stopped.
TEST(DryRun, StopsNoOtherRunsReading) {
  struct Case {
    std::vector<std::string> words;  // of the second run
    std::string out;
    int code;
  } cases[] = {
      {{"-n"},
       BannerLines() + Lines({" Checking *.fax", "", " Checking A.FAX", "",
                              "2-D coded Fax, would be adopted", "", "have fun"}),
       0},
      {{},
       BannerLines() + Lines({" Checking *.fax", "", " Checking A.FAX", "",
                              "2-D coded Fax, adopting", "Error # 70  occured"}),
       70},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", std::string(40, 'x'));
    FaultPlatform platform(dir.path());
    int opens = 0;
    std::optional<ProgramResult> second;
    platform.before = [&](Call call, const std::string&) {
      // The adoption's open is the second; the call after it is the first of its locks held.
      if (call == Call::OpenFile) ++opens;
      if (call == Call::ReadAt && opens == 2 && !second) second = RunProgram(c.words, dir.path());
    };
    RunOptions options;
    options.dry_run = true;
    EXPECT_EQ(RunProgram(platform, "", options), 0);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->out, c.out) << c.words.size();
    EXPECT_EQ(second->exit_code, c.code) << c.words.size();
    EXPECT_EQ(dir.Read("A.FAX"), std::string(40, 'x'));
  }
}

}  // namespace
}  // namespace vestralo::test
