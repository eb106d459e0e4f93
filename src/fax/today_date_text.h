// Today's date as the text "MM-DD-YYYY".
#pragma once

#include <string>

#include "platform/platform.h"

namespace vestralo {

/// The local date of the day: month and day in two digits, then the year in four, each part
/// joined by "-".
std::string TodayDateText(Platform& platform);

}  // namespace vestralo
