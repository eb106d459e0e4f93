// The hostile-directory cases that the platform seam stages, against the host's own platform:
// the POSIX one on Linux, the Windows one under Wine. The cases that need links, FIFOs, devices,
// ptrace or the program's process are the Linux build's (hostile_dirs_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fax/journal_line.h"
#include "run/run_driver.h"
#include "run/run_options.h"
#include "support/fault_platform.h"
#include "support/hostile_dirs_fixture.h"
#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {
namespace {

// Another file put under the name in the listed directory between the sampling open and the
// adoption open is not the file that was sampled: the run ends with 75 before a byte of it,
// or of the journal, is written.
TEST(HostileDirs, FileReplacedBetweenTheSamplingAndTheAdoptionIsRefused) {
  for (bool journalled : {false, true}) {
    std::string what = journalled ? "with a journal" : "plain";
    TempDir dir;
    TempDir journal_dir;
    dir.Write("C.FAX", kToAdopt);
    dir.Write("D.FAX", kToAdopt);
    FaultPlatform platform(dir.path());
    int opens = 0;
    platform.before = [&](Call call, const std::string& path) {
      if (call != Call::OpenFile || path != dir / "C.FAX" || ++opens != 2) return;
      dir.Write("NEW.TMP", kToAdopt);
      std::filesystem::rename(dir / "NEW.TMP", dir / "C.FAX");
    };
    RunOptions options;
    if (journalled) options.journal = journal_dir / "JOURNAL";
    int code = vestralo::RunProgram(platform, "", options);
    EXPECT_EQ(platform.out, ErrorReport(" Checking *.fax", AdoptedBlock("C.FAX"), 75)) << what;
    EXPECT_EQ(code, 75) << what;
    EXPECT_EQ(dir.Snapshot(),
              (std::map<std::string, std::string>{{"C.FAX", kToAdopt}, {"D.FAX", kToAdopt}}))
        << what;
    if (journalled) {
      EXPECT_EQ(journal_dir.Read("JOURNAL"), kJournalHeader) << what;
    }
  }
}

// A directory put under the name that the search found, just before the sampling open or the
// adoption open: the open refuses it and the run ends with 75 before the next file.
TEST(HostileDirs, FileSwappedForADirectoryAfterTheSearchIsRefused) {
  for (int open : {1, 2}) {  // 1 for the sampling open of C.FAX, 2 for its adoption open
    std::string what = open == 1 ? "sampling" : "adoption";
    TempDir dir;
    dir.Write("C.FAX", kToAdopt);
    dir.Write("D.FAX", kToAdopt);
    std::string swapped = dir / "C.FAX";
    int opens = 0;
    FaultPlatform platform(dir.path());
    platform.before = [&](Call call, const std::string& path) {
      if (call != Call::OpenFile || path != swapped || ++opens != open) return;
      std::filesystem::remove(swapped);
      std::filesystem::create_directory(swapped);
    };
    int code = vestralo::RunProgram(platform, "", {});
    std::vector<std::string> lines = {" Checking *.fax", "", " Checking C.FAX"};
    if (open == 2) lines.insert(lines.end(), {"", "2-D coded Fax, adopting"});
    lines.push_back("Error # 75  occured");
    EXPECT_EQ(platform.out, BannerLines() + Lines(lines)) << what;
    EXPECT_EQ(code, 75) << what;
    EXPECT_EQ(dir.Read("D.FAX"), kToAdopt) << what;
  }
}

}  // namespace
}  // namespace vestralo::test
