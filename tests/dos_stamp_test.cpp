/*
 * Checks how a local time is packed into the 16-bit date and time words, inside their range and
 * beyond both ends.
 */
#include "platform/dos_stamp.h"

#include <gtest/gtest.h>

namespace vestralo {
namespace {

struct StampCase {
  int year, month, day, hour, minute, second;
  std::uint16_t date, time;
};

// The words hold 1980-01-01 00:00:00 ... 2107-12-31 23:59:58 in two-second steps; a time
// outside is the nearer end, not a wrapped year.
TEST(DosStampTest, PacksAndClampsTheLocalTime) {
  // The date holds years since 1980, month and day; the time holds hour, minute and half the
  // second, so 2001-02-03 04:05:07 packs 21, 2, 3 and 4, 5, 3. Second 60 is held at 29, the last
  // two-second step.
  const StampCase cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
      {1979, 12, 31, 23, 59, 59, 0x0021, 0x0000},
      {1601, 1, 1, 0, 0, 0, 0x0021, 0x0000},
      {2001, 2, 3, 4, 5, 7, (21 << 9) | (2 << 5) | 3, (4 << 11) | (5 << 5) | 3},
      {2107, 12, 31, 23, 59, 59, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {2108, 1, 1, 0, 0, 0, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {2016, 12, 31, 23, 59, 60, (36 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const StampCase& c : cases) {
    DosStamp stamp = DosStampOfLocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(stamp.date, c.date) << c.year << '-' << c.month << '-' << c.day;
    EXPECT_EQ(stamp.time, c.time) << c.hour << ':' << c.minute << ':' << c.second;
  }
}

}  // namespace
}  // namespace vestralo
