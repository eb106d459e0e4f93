// "-n" where the host refuses or holds a file: a read-only file, another process's locks. A
// second run over the same files while a dry run holds them is dry_run_seam_test.cpp's; the dry
// run's own report, with nothing on disk changed, is in both_hosts/dry_run_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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

}  // namespace
}  // namespace vestralo::test
