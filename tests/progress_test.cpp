// The totals and the progress line on a terminal's standard error: drawn only where the report
// goes elsewhere, rubbed out before every other line and at the end, the totals once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/program_run.h"
#include "support/terminal_run.h"

namespace vestralo::test {
namespace {

const std::string kToAdopt(40, 'x');
const std::string kProgressStart = "\rvestralo: ";

struct Case {
  std::string what;
  std::vector<std::string> words;
  bool report_to_file;  // else the report shares the terminal with standard error
};

TEST(Progress, DrawnOnlyWhereTheReportGoesElsewhereAndRubbedOutBeforeEveryOtherLine) {
  const Case cases[] = {
      {"the report on the terminal", {"-k"}, false},
      {"the report in a file", {"-k"}, true},
      {"JSON Lines in a file", {"-k", "--json"}, true},
      {"JSON Lines on the terminal", {"-k", "--json"}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir out;
    dir.Write("A.FAX", kToAdopt);
    dir.Write("B.FAX", kToAdopt);
    dir.Write("C.FAX", kToAdopt);
    chmod((dir / "B.FAX").c_str(), 0444);
    LaunchOptions setup;
    if (c.report_to_file) setup.stdout_path = out / "report";
    TerminalRun run(c.words, dir.path(), setup);
    EXPECT_EQ(run.Wait(), 75) << c.what;
    const std::string& shown = run.shown();
    const std::string kept =
        "vestralo: " + dir / "B.FAX" + ": Path/File access error (error 75); the run goes on\r\n";
    std::string totals;
    std::string rest = WithoutTotals(WithoutProgress(shown), &totals);
    EXPECT_TRUE(
        totals.starts_with("vestralo: 3 checked, 2 adopted, 0 already marked, 0 not "
                           "2-D coded, 0 left alone by --verify, 0 skipped by age, 1 "
                           "error, "))
        << c.what << ": " << totals;
    // The totals come last, once the progress line is rubbed out.
    EXPECT_TRUE(shown.ends_with(totals)) << c.what;
    std::size_t message = shown.find(kept);
    ASSERT_NE(message, std::string::npos) << c.what;
    if (!c.report_to_file) {
      EXPECT_EQ(shown.find(kProgressStart), std::string::npos) << c.what;
      continue;
    }
    // The progress line was drawn at the first file, and the line of the error that the run
    // went on past begins where its erasure left the cursor.
    EXPECT_NE(shown.find(kProgressStart), std::string::npos) << c.what;
    EXPECT_EQ(rest, kept) << c.what;
    EXPECT_EQ(shown[message - 1], '\r') << c.what;
  }
}

}  // namespace
}  // namespace vestralo::test
