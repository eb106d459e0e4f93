#include "base/run_error.h"

#include <algorithm>

namespace vestralo {

std::string_view ErrorMessage(int number) {
  const auto* found = std::find_if(
      kErrorTexts.begin(), kErrorTexts.end(),
      [number](const ErrorText& entry) { return static_cast<int>(entry.number) == number; });
  return found == kErrorTexts.end() ? "Unprintable error" : found->text;
}

void RaiseError(ErrorNumber number) {
  throw RunError{static_cast<int>(number),
                 __builtin_extract_return_addr(__builtin_return_address(0))};
}

}  // namespace vestralo
