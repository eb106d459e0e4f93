#include "fax/age_filter.h"

#include <chrono>

#include "base/number_from_text.h"
#include "base/single_precision.h"
#include "files/file_date_time.h"
#include "files/file_services.h"

namespace vestralo {

namespace {

// The date of the day counts by the last two digits of its year, as the dates of the report
// carry them: 80 to 99 are the 1900s, 00 to 79 the 2000s. A file's stamp needs no such rule,
// since its year runs from 1980 to 2107.
int FullYear(int two_digits) { return two_digits >= 80 ? 1900 + two_digits : 2000 + two_digits; }

std::chrono::year_month_day Date(int year, unsigned month, unsigned day) {
  return {std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

std::chrono::year_month_day FileDate(DosStamp stamp) {
  return Date(1980 + (stamp.date >> 9), (stamp.date >> 5) & 0x0Fu, stamp.date & 0x1Fu);
}

std::chrono::year_month_day DayOfToday(LocalDate today) {
  return Date(FullYear(today.year % 100), static_cast<unsigned>(today.month % 100),
              static_cast<unsigned>(today.day % 100));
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
  DosStamp stamp;
  if (FileDateTime(files.platform, date_buffer, file, stamp) != DateResult::Written) {
    return false;
  }
  auto file_date = FileDate(stamp);
  if (!file_date.ok()) return false;
  auto today = std::chrono::sys_days{DayOfToday(files.platform.Today())};
  auto difference = static_cast<double>((today - std::chrono::sys_days{file_date}).count());
  return !(difference > limit_);
}

}  // namespace vestralo
