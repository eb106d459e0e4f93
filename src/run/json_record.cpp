/*
 * Builds JSON fields from host names, whose bytes may not be UTF-8, and writes each record as a
 * single line.
 */
#include "run/json_record.h"

#include <cstdio>

#include "base/utf8.h"

namespace vestralo {

void PutHostText(JsonRecord& record, const std::string& key, std::string_view bytes) {
  bool valid = true;
  // The repaired text is needed because dump() throws on a string that is not UTF-8.
  record[key] = ValidUtf8(bytes, valid);
  if (valid) return;
  std::string hex;
  for (char byte : bytes) {
    char digits[3];
    // Without the cast, a byte of 80h could be sign-extended to ffffff80 and cut to "ff".
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    hex += digits;
  }
  record[key + "_hex"] = hex;
}

void WriteRecord(Console& console, const JsonRecord& record) {
  console.WriteRecord(record.dump() + "\n");
}

}  // namespace vestralo
