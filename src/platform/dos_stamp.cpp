/*
 * Clamps a local time by its year, then packs it into two 16-bit words.
 */
#include "platform/dos_stamp.h"

#include <cstdint>

namespace vestralo {

DosStamp DosStampOfLocalTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) {
    year = 1980;
    month = 1;
    day = 1;
    hour = minute = second = 0;
  } else if (year > 2107) {
    year = 2107;
    month = 12;
    day = 31;
    hour = 23;
    minute = 59;
    second = 58;
  }
  // Second 60 would halve to 30, one past the last valid value, 29.
  if (second > 59) second = 59;
  // For example, 23:59:58 gives 0xB800 | 0x760 | 0x1D = 0xBF7D.
  return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
          static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}

}  // namespace vestralo
