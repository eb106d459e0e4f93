// "-n": the run and its report as usual, with nothing on disk changed, and the errors of a
// read-only file and of one that another process holds. On Linux against the Linux binary and
// under Wine against the exe. A second run over the same files while a dry run holds them is
// dry_run_seam_test.cpp's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "support/fax_files.h"
#include "support/file_holds.h"
#include "support/file_stamps.h"
#include "support/program_host.h"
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
    for (const auto& [name, stamp] : stamps) {
      EXPECT_EQ(StampsAfterReading(dir / name, stamp), stamp) << name;
    }
  }
}

// Where the run would be refused, the dry run is too; a hold that only stops writers (a shared
// lock, a reader sharing reading) stops the run's adoption, never the dry run's, which holds
// the file as a reading open does.
TEST(DryRun, MeetsTheErrorsTheRealRunWouldMeet) {
  struct Case {
    std::string what;
    std::optional<HoldFor> held;  // none: the file is read-only
    HoldWith with;
    int code;  // of the run at its adoption
    int dry_code;
  };
  std::vector<Case> cases = {
      {"read-only file", std::nullopt, HoldWith::kHostsOwnWay, 75, 75},
      {"held elsewhere for reading", HoldFor::kReading, HoldWith::kHostsOwnWay, 70, 0},
      {"held elsewhere for writing", HoldFor::kWriting, HoldWith::kHostsOwnWay, 70, 70},
  };
  if (!kProgramOnWindows) {  // record locks are the POSIX programs' own
    cases.push_back(
        {"record lock held elsewhere", HoldFor::kReading, HoldWith::kRecordLock, 70, 0});
    cases.push_back(
        {"write record lock held elsewhere", HoldFor::kWriting, HoldWith::kRecordLock, 70, 70});
  }
  const std::string bytes(40, 'x');
  for (const Case& c : cases) {
    for (bool dry : {true, false}) {
      TempDir dir;
      dir.Write("A.FAX", bytes);
      std::vector<std::string> words;
      if (dry) words.push_back("-n");
      std::optional<HeldElsewhere> holder;
      if (c.held) {
        holder.emplace(dir / "A.FAX", *c.held, c.with);
      } else {
        MakeReadOnly(dir / "A.FAX");
      }
      ProgramResult result = RunProgram(words, dir.path());
      holder.reset();
      int code = dry ? c.dry_code : c.code;
      std::string what = c.what + (dry ? " (dry run)" : "");
      if (c.code == 70 && code == 70 && c.dry_code == 70) {
        // A hold for writing stops the sampling's reading open already.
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
      const std::string cause = code == 75
                                    ? "Path/File access error (error 75)"
                                    : "Permission denied (error 70): locked by another process";
      EXPECT_EQ(result.err,
                code == 0 ? "" : "vestralo: " + ProgramPath(dir / "A.FAX") + ": " + cause + "\n")
          << what;
      EXPECT_EQ(result.exit_code, code) << what;
      EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", bytes}})) << what;
    }
  }
}

}  // namespace
}  // namespace vestralo::test
