// "-n" beside another run: a dry run held in its adoption, through the platform seam, while a
// second process runs over the same files, against the host's own platform: the POSIX one on
// Linux, the Windows one under Wine, whose locks are the share modes of its opens.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "run/run_options.h"
#include "support/fault_platform.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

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
