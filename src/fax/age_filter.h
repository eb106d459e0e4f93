// The age limit of "/D=": only files dated within that many days before today are checked.
#pragma once

#include <string>
#include <string_view>

#include "fax/report.h"
#include "files/found_file.h"

namespace vestralo {

class AgeFilter {
 public:
  /// Reads the limit from the days text; raises 6 when it does not fit single precision, and
  /// the errors of reading a number. Returns whether the reading took a digit from the text:
  /// where it took none, the limit is 0, so no age limit applies.
  bool SetAgeLimit(std::string_view days_text);
  /// Whether the file is checked: always without a limit above 0; otherwise when its date,
  /// read into the date-time buffer, lies at most the limit in calendar days before today. A
  /// file whose date cannot be read is skipped.
  bool AgeTest(Report& report, const FoundFile& file, std::string& date_buffer) const;

 private:
  float limit_ = 0;
};

}  // namespace vestralo
