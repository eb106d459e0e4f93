// The local time of a file's modification as the file system's date and time words.
#pragma once

#include "platform/platform.h"

namespace vestralo {

/// A broken-down local time (month 1-12, second 0-60) as date and time words: seconds rounded
/// down to even, a leap second read as 58, and a time outside 1980-01-01 00:00:00 ...
/// 2107-12-31 23:59:58 clamped to the nearer end, since the words hold no other.
DosStamp DosStampOfLocalTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace vestralo
