// "-n": the run and its report as usual, with nothing on disk changed. On Linux against the
// Linux binary and under Wine against the exe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    for (const auto& [name, stamp] : stamps) {
      EXPECT_EQ(StampsAfterReading(dir / name, stamp), stamp) << name;
    }
  }
}

}  // namespace
}  // namespace vestralo::test
