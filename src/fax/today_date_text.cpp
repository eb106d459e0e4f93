/*
 * Builds the date text from the platform's local date, joining century and two-digit year: 2024
 * prints 20, then 24.
 */
#include "fax/today_date_text.h"

#include <cstdio>

namespace vestralo {

std::string TodayDateText(Platform& platform) {
  LocalDate today = platform.Today();
  int century = today.year - 1900 < 100 ? 19 : 20;
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d%02d", today.month % 100, today.day % 100,
                century, today.year % 100);
  return text;
}

}  // namespace vestralo
