// "/D=" with "today" fixed by libfaketime and file times set for each case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/program_launch.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Found at configure time; empty when libfaketime is not installed.
constexpr std::string_view kFakeTime = VESTRALO_FAKETIME_LIBRARY;
// The 02h byte sits at offset 14, after fourteen filler bytes. When this file is checked the
// report shows a marked block, which sets it apart from a file left out.
const std::string kMarked = std::string(14, 'x') + "\x02";
const std::string kChecked = MarkedBlock("A.FAX");
const std::string kLeftOut = Lines({""});  // a file left out: only its empty line

// Seconds since the epoch of a UTC date at noon.
std::time_t Noon(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Converting to `sys_days` counts the days since 1970-01-01 in UTC, whatever the time zone of
  // the test process.
  sys_days date =
      year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  // Noon(1970, 1, 2) gives 86400 + 43200 = 129600.
  return static_cast<std::time_t>(duration_cast<seconds>(date.time_since_epoch()).count()) +
         std::time_t{12} * 3600;
}

// Sets the access and the modification time alike. Call it after the file is written, because a
// write would renew the modification time.
void SetFileTime(const std::string& path, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// NO_FAKE_STAT keeps the files' own times: only "today" is faked.
LaunchOptions Today(const std::string& date) {
  LaunchOptions setup;
  // TZ=UTC matches the dates that Noon makes. The sanitizer option is there because
  // AddressSanitizer otherwise stops a program that has another library preloaded ahead of its
  // runtime.
  setup.environment = {"TZ=UTC", std::string("LD_PRELOAD=") + std::string(kFakeTime),
                       "FAKETIME=" + date + " 12:00:00", "NO_FAKE_STAT=1",
                       "ASAN_OPTIONS=verify_asan_link_order=0"};
  return setup;
}

// A skip in SetUp keeps the test body from running, so each test of this fixture is passed over
// without the library, even the one that fakes no date.
class AgeLimit : public testing::Test {
 protected:
  void SetUp() override {
    if (kFakeTime.empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

TEST_F(AgeLimit, CalendarDaysDecide) {
  // A file is checked while the calendar days between its date and today do not exceed the limit.
  // From 29 February to 15 March 2024 is 15 days, so "15" checks the file and "14" leaves it out;
  // "1.5" admits 1 day but not 2.
  struct Case {
    std::string what;
    std::string today;
    std::string days;
    // The value 0 is 1970-01-01, which counts as 1980-01-01. From there to 2026-03-15 is 46 * 365
    // + 12 leap days + 73 = 16875 days, the exact limit in the table.
    std::time_t file_time;
    std::string block;  // what the report shows of A.FAX
  } cases[] = {
      {"yesterday", "2026-03-15", "1", Noon(2026, 3, 14), kChecked},
      {"two days ago", "2026-03-15", "1", Noon(2026, 3, 13), kLeftOut},
      {"at the limit", "2026-03-15", "2", Noon(2026, 3, 13), kChecked},
      {"across a month's end", "2026-02-01", "1", Noon(2026, 1, 31), kChecked},
      {"across February of a leap year", "2024-03-15", "15", Noon(2024, 2, 29), kChecked},
      {"one past the limit after a leap day", "2024-03-15", "14", Noon(2024, 2, 29), kLeftOut},
      {"across a year's end", "2027-01-01", "1", Noon(2026, 12, 31), kChecked},
      {"across the century", "2000-01-02", "2", Noon(1999, 12, 31), kChecked},
      {"across the century, one past", "2000-01-02", "1", Noon(1999, 12, 31), kLeftOut},
      {"today's year by its two digits", "2085-03-15", "1", Noon(1985, 3, 14), kChecked},
      {"a future file", "2026-03-15", "1", Noon(2026, 6, 1), kChecked},
      {"no limit at 0", "2026-03-15", "0", Noon(1990, 1, 1), kChecked},
      {"no limit below 0", "2026-03-15", "-2", Noon(1990, 1, 1), kChecked},
      {"empty days text", "2026-03-15", "", Noon(1990, 1, 1), kChecked},
      {"fraction honoured", "2026-03-15", "1.5", Noon(2026, 3, 14), kChecked},
      {"fraction honoured, two days", "2026-03-15", "1.5", Noon(2026, 3, 13), kLeftOut},
      {"a limit beyond the help's range", "2026-03-15", "70000", Noon(1990, 1, 1), kChecked},
      {"before 1980 counts as 1980-01-01", "2026-03-15", "16875", 0, kChecked},
      {"before 1980, one past", "2026-03-15", "16874", 0, kLeftOut},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", kMarked);
    SetFileTime(dir / "A.FAX", c.file_time);
    ProgramResult result = RunProgram({"/D=" + c.days}, dir.path(), Today(c.today));
    // The summary repeats the days text as typed, so "1.5" and "-2" appear unchanged and an empty
    // text leaves two spaces in a row.
    EXPECT_EQ(result.out, Report(" Checking all *.fax since " + c.days + " days", c.block))
        << c.what;
    EXPECT_EQ(result.exit_code, 0) << c.what;
  }
}

// A TZ and a FAKETIME in the environment the tests run in would each make this file yesterday's;
// the test's own, UTC and 15 March, make it two days old.
TEST_F(AgeLimit, TheTestsTimeZoneAndTodayWinOverInheritedOnes) {
  InheritedVariable zone("TZ", "Etc/GMT-14");
  InheritedVariable today("FAKETIME", "2026-03-14 23:30:00");
  TempDir dir;
  dir.Write("A.FAX", kMarked);
  // This is 23:00 UTC on 13 March. In the inherited zone, 14 hours ahead, it would be 13:00 on the
  // 14th, one day before the 15th and within the limit.
  SetFileTime(dir / "A.FAX", Noon(2026, 3, 13) + std::time_t{11} * 3600);
  ProgramResult result = RunProgram({"/D=1"}, dir.path(), Today("2026-03-15"));
  EXPECT_EQ(result.out, Report(" Checking all *.fax since 1 days", kLeftOut));
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(AgeLimit, UnreadableDateSkipsTheFileAndLaterFilesKeepTheirOwnDates) {
  TempDir dir;
  dir.Write("A.FAX", kMarked);
  dir.Write("B.FAX", kMarked);
  // Both files carry today's date, so age cannot be what leaves A.FAX out.
  SetFileTime(dir / "A.FAX", Noon(2026, 3, 15));
  SetFileTime(dir / "B.FAX", Noon(2026, 3, 15));
  // A.FAX cannot be opened for reading while another process holds an exclusive lock on it.
  int fd = open((dir / "A.FAX").c_str(), O_RDONLY);
  flock(fd, LOCK_EX);
  ProgramResult result = RunProgram({"/D=1"}, dir.path(), Today("2026-03-15"));
  // Closing gives up the lock, so it has to wait until the program has ended.
  close(fd);
  EXPECT_EQ(result.out,
            Report(" Checking all *.fax since 1 days", kLeftOut + MarkedBlock("B.FAX")));
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(AgeLimit, DateComesFromTheFileInTheDirectoryThePatternNames) {
  TempDir dir;
  std::filesystem::create_directory(dir / "INBOX");
  dir.Write("INBOX/A.FAX", kMarked);
  dir.Write("A.FAX", kMarked);
  // The two dates lie on either side of the limit: 14 days old in INBOX, 0 days old in the working
  // directory. Taking the date from the wrong A.FAX would get the file checked.
  SetFileTime(dir / "INBOX/A.FAX", Noon(2026, 3, 1));
  SetFileTime(dir / "A.FAX", Noon(2026, 3, 15));
  ProgramResult result = RunProgram({"/F=INBOX\\*.FAX", "/D=3"}, dir.path(), Today("2026-03-15"));
  EXPECT_EQ(result.out, Report(" Checking all INBOX\\*.FAX since 3 days", kLeftOut));
}

TEST_F(AgeLimit, DaysTextsThatCannotBeReadEndBeforeTheSummaryLine) {
  TempDir dir;
  // 1E40 is too large for a single-precision number and 1E400 even for a double; both end in 6. A
  // trailing "%" gives 13 whatever the size of the number before it.
  for (auto [days, code] : {std::pair{"1E40", 6}, {"1E400", 6}, {"1.5%", 13}, {"70000%", 13}}) {
    ProgramResult result = RunProgram({std::string("/D=") + days}, dir.path());
    // No date is faked and no file written, since the run ends right after the banner.
    EXPECT_EQ(result.out, BannerLines() + ErrorLine(code)) << days;
    EXPECT_EQ(result.exit_code, code);
  }
}

}  // namespace
}  // namespace vestralo::test
