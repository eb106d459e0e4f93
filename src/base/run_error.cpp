/*
 * Turns error numbers into texts and into thrown RunError values.
 */
#include "base/run_error.h"

#include <algorithm>
#include <utility>

namespace vestralo {

std::string_view ErrorMessage(int number) {
  const auto* found = std::find_if(
      kErrorTexts.begin(), kErrorTexts.end(),
      [number](const ErrorText& entry) { return static_cast<int>(entry.number) == number; });
  return found == kErrorTexts.end() ? "Unprintable error" : found->text;
}

void RaiseError(ErrorNumber number, std::string path) {
  // Level 0 is this function's own return address, so RaiseError must stay out of line for it to
  // lie in the caller.
  throw RunError{static_cast<int>(number),
                 __builtin_extract_return_addr(__builtin_return_address(0)), std::move(path)};
}

}  // namespace vestralo
