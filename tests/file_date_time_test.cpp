// The date-time text written into the caller's buffer, and the quiet failures.
#include "files/file_date_time.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/run_error.h"
#include "files/qualify_name.h"
#include "support/fault_platform.h"
#include "support/host_platform.h"
#include "support/temp_dir.h"

namespace vestralo::test {
namespace {

// Hands out a fixed stamp, so every date and time word can be tried.
class StampPlatform : public FaultPlatform {
 public:
  using FaultPlatform::FaultPlatform;
  // Each test sets this before calling Get; the fixture's own member of the same name receives
  // what FileDateTime read.
  DosStamp stamp;
  // The base call goes first, so a fault planned in faults still fails the call; the fixed stamp
  // replaces the file's own only on success.
  int FileStamp(int handle, DosStamp& out) override {
    int error = FaultPlatform::FileStamp(handle, out);
    if (error == 0) out = stamp;
    return error;
  }
};

// Packs the day in bits 0 to 4, the month in 5 to 8 and the years since 1980 from bit 9: 46, 12,
// 22 gives 23552 + 384 + 22 = 23958. Nothing is masked, so a month above 15 would spill into the
// year.
std::uint16_t DateWord(unsigned year_field, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>(year_field << 9 | month << 5 | day);
}

// Seconds are held in units of two, so a field of 29 reads as 58, and 30 and 31 give the
// impossible 60 and 62.
std::uint16_t TimeWord(unsigned hours, unsigned minutes, unsigned seconds_field) {
  return static_cast<std::uint16_t>(hours << 11 | minutes << 5 | seconds_field);
}

class FileDateTimeTest : public testing::Test {
 protected:
  // platform is built from dir.path(), so dir must stay declared before it.
  FileDateTimeTest() : platform(dir.path()) {
    dir.Write("A.FAX", "x");
    platform.OpenDirectory(dir.path(), directory);
  }
  // This body runs before the members are destroyed, so the handle is closed while platform and
  // dir still exist.
  ~FileDateTimeTest() override { platform.Close(directory); }
  DateResult Get(std::string& buffer, const std::string& name = "A.FAX") {
    return FileDateTime(platform, buffer,
                        {name, DosDirectory(dir.path()), directory, name, dir / name, 0}, stamp);
  }
  long Closes() const { return std::count(platform.log.begin(), platform.log.end(), "close"); }

  TempDir dir;
  StampPlatform platform;
  int directory = -1;
  DosStamp stamp;  // the stamp the text was written from
};

// The year's tens digit is not wrapped at 100: field 120 is 100 years past 2000, and '0' + 10 is
// ':', hence ":0".
TEST_F(FileDateTimeTest, WorkedWords) {
  struct Case {
    DosStamp stamp;
    std::string text;
  } cases[] = {
      {{DateWord(20, 1, 1), TimeWord(0, 0, 0)}, "01/01/00 00:00:00"},
      {{DateWord(19, 12, 31), TimeWord(23, 59, 29)}, "31/12/99 23:59:58"},
      {{DateWord(0, 6, 15), TimeWord(12, 30, 10)}, "15/06/80 12:30:20"},
      {{DateWord(46, 12, 22), TimeWord(9, 5, 30)}, "22/12/26 09:05:60"},
      {{DateWord(46, 12, 22), TimeWord(9, 5, 31)}, "22/12/26 09:05:62"},
      {{DateWord(120, 1, 1), TimeWord(0, 0, 0)}, "01/01/:0 00:00:00"},
      {{DateWord(127, 15, 31), TimeWord(31, 63, 31)}, "31/15/:7 31:63:62"},
  };
  for (const Case& c : cases) {
    platform.stamp = c.stamp;
    // The blank after the 17 characters shows that nothing is written past the text.
    std::string buffer = "DD/MM/YY HH:MM:SS ";
    EXPECT_EQ(Get(buffer), DateResult::Written);
    EXPECT_EQ(buffer, c.text + " ");
    EXPECT_EQ(stamp.date, c.stamp.date);
    EXPECT_EQ(stamp.time, c.stamp.time);
  }
}

TEST_F(FileDateTimeTest, BufferRules) {
  platform.stamp = {DateWord(20, 1, 1), 0};
  std::string seventeen(17, '-');
  EXPECT_EQ(Get(seventeen), DateResult::Written);
  EXPECT_EQ(seventeen, "01/01/00 00:00:00");
  std::string sixteen(16, '-');
  // The call on seventeen has already logged a close, so only the difference counts.
  long closes = Closes();
  EXPECT_EQ(Get(sixteen), DateResult::NotRead);
  EXPECT_EQ(sixteen, std::string(16, '-'));
  EXPECT_EQ(Closes(), closes + 1);  // opened and closed all the same
  std::string longer = "DD/MM/YY HH:MM:SS and more";
  Get(longer);
  EXPECT_EQ(longer, "01/01/00 00:00:00 and more");
}

TEST_F(FileDateTimeTest, OrdinaryFailuresLeaveTheBufferQuietly) {
  std::string buffer = "DD/MM/YY HH:MM:SS ";
  EXPECT_EQ(Get(buffer, ""), DateResult::NotRead);
  EXPECT_EQ(Get(buffer, std::string(129, 'A')), DateResult::NotRead);
  EXPECT_EQ(Get(buffer, "MISSING.FAX"), DateResult::NotRead);
  EXPECT_TRUE(platform.log.empty());  // none of these reached an open
  // The first Get stops at its open and never asks for a stamp, so the second Get meets the
  // FileStamp fault.
  platform.faults = {
      {Call::OpenFile, 1, VESTRALO_HOST_ERROR(EWOULDBLOCK, ERROR_SHARING_VIOLATION)},
      {Call::FileStamp, 1, VESTRALO_HOST_ERROR(EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW)}};
  EXPECT_EQ(Get(buffer), DateResult::NotRead);
  EXPECT_EQ(Get(buffer), DateResult::NotRead);
  EXPECT_EQ(buffer, "DD/MM/YY HH:MM:SS ");
  // Only the second Get had a file open to close.
  EXPECT_EQ(Closes(), 1);
}

TEST_F(FileDateTimeTest, CriticalErrorRaisesAfterClosingTheFile) {
  platform.faults = {{Call::FileStamp, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)}};
  std::string buffer = "DD/MM/YY HH:MM:SS ";
  try {
    Get(buffer);
    ADD_FAILURE() << "no error raised";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 57);
  }
  EXPECT_EQ(Closes(), 1);
  EXPECT_EQ(buffer, "DD/MM/YY HH:MM:SS ");
}

}  // namespace
}  // namespace vestralo::test
