#include "fax/age_filter.h"

#include <chrono>

#include "base/number_from_text.h"
#include "base/single_precision.h"
#include "fax/today_date_text.h"
#include "files/file_date_time.h"
#include "files/file_services.h"

namespace vestralo {

namespace {

int TwoDigits(const std::string& text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Two-digit years 80 to 99 are the 1900s; the others count from 2000.
int FullYear(int two_digits) {
  return two_digits >= 80 && two_digits <= 99 ? 1900 + two_digits : 2000 + two_digits;
}

std::chrono::year_month_day Date(int year, int month, int day) {
  return {std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
          std::chrono::day{static_cast<unsigned>(day)}};
}

}  // namespace

bool AgeFilter::SetAgeLimit(std::string_view days_text) {
  NumberReading reading = ReadNumber(days_text);
  limit_ = ToSingle(reading.value);
  return reading.took_digit;
}

bool AgeFilter::AgeTest(Report& report, const FoundFile& file, std::string& date_buffer) const {
  if (!(limit_ > 0)) return true;
  FileServices& files = report.FilesOrBreak();
  if (FileDateTime(files.platform, date_buffer, file) != DateResult::Written) {
    return false;
  }
  auto file_date = Date(FullYear(TwoDigits(date_buffer, 6)), TwoDigits(date_buffer, 3),
                        TwoDigits(date_buffer, 0));
  if (!file_date.ok()) return false;
  std::string today_text = TodayDateText(files.platform);
  auto today =
      Date(FullYear(TwoDigits(today_text, 8)), TwoDigits(today_text, 0), TwoDigits(today_text, 3));
  auto difference = static_cast<double>(
      (std::chrono::sys_days{today} - std::chrono::sys_days{file_date}).count());
  return !(difference > limit_);
}

}  // namespace vestralo
