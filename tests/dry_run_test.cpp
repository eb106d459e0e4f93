// "-n": the run and its report as usual, with nothing on disk changed, and the errors and locks
// that it meets as the real run would (beside another run: dry_run_seam_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/fax_files.h"
#include "support/file_stamps.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

TEST(DryRun, ReportsWhatWouldBeAdoptedAndChangesNothing) {
  TempDir dir;
  dir.Write("A.FAX", std::string(600, 'x'));
  dir.Write("B.FAX", std::string(600, '\0'));
  dir.Write("C.FAX", std::string(14, 'x') + "\x02");
  dir.Write("D.FAX", "short");
  // Times in the past, so that any change would show.
  for (std::string name : {"A.FAX", "B.FAX", "C.FAX", "D.FAX"}) {
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
  }
  auto bytes = dir.Snapshot();
  std::map<std::string, FileStamps> stamps;
  for (const auto& [name, content] : bytes) stamps[name] = StampsOf(dir / name);
  for (std::vector<std::string> words :
       {std::vector<std::string>{"-n"}, {"--dry-run"}, {"--dry-run", "--", "/F=*.FAX"}}) {
    ProgramResult result = RunProgram(words, dir.path());
    std::string summary = words.back() == "/F=*.FAX" ? " Checking *.FAX" : " Checking *.fax";
    EXPECT_EQ(result.out,
              BannerLines() +
                  Lines({summary, "", " Checking A.FAX", ".", "2-D coded Fax, would be adopted", "",
                         " Checking B.FAX", ".", " Not a 2-D coded Fax", "", " Checking C.FAX",
                         " 2-D coded Fax with 2-D-Header, skipped", "", " Checking D.FAX", "",
                         "2-D coded Fax, would be adopted", "", "have fun"}));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(dir.Snapshot(), bytes);
    for (const auto& [name, stamp] : stamps) EXPECT_EQ(StampsOf(dir / name), stamp) << name;
  }
}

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
