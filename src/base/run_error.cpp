/*
 * Looks up an error number's text in the header's list and throws failures as exceptions that
 * carry their origin.
 */
#include "base/run_error.h"

#include <utility>

namespace vestralo {

std::string_view ErrorMessage(int number) {
  switch (number) {
#define VESTRALO_ERROR_TEXT(name, value, text) \
  case value:                                  \
    return text;
    VESTRALO_ERROR_NUMBERS(VESTRALO_ERROR_TEXT)
#undef VESTRALO_ERROR_TEXT
    default:
      return "Unprintable error";
  }
}

void RaiseError(ErrorNumber number, std::string path, std::string why) {
  // Level 0 gives the caller's address only because the header forbids inlining.
  throw RunError{static_cast<int>(number),
                 __builtin_extract_return_addr(__builtin_return_address(0)), std::move(path),
                 std::move(why)};
}

}  // namespace vestralo
