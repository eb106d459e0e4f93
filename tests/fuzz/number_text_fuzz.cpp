// The text of a single-precision number, as the error report prints it: the input's first four
// bytes are the float.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "run/number_text.h"

namespace {

constexpr std::size_t kDigits = 7;
// A sign, seven digits, a point and an exponent such as E-45.
constexpr std::size_t kLongest = 13;

// The digits before any exponent: no 0 before the point, none after the last digit after it,
// no point at the end, and at most seven from the first one that is not 0.
void CheckDigits(std::string_view digits) {
  FUZZ_CHECK(!digits.empty() && digits[0] != '0' && !digits.ends_with('.'));
  if (digits.find('.') != std::string_view::npos) FUZZ_CHECK(!digits.ends_with('0'));
  std::size_t first = digits.find_first_not_of("0.");
  FUZZ_CHECK(first != std::string_view::npos);
  std::size_t count = 0;
  for (char c : digits.substr(first)) {
    if (c == '.') continue;
    FUZZ_CHECK(c >= '0' && c <= '9');
    ++count;
  }
  FUZZ_CHECK(count <= kDigits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  float value = 0;
  std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
  std::string text = vestralo::NumberText(value);

  FUZZ_CHECK(text.size() <= kLongest);
  FUZZ_CHECK(text[0] == ' ' || text[0] == '-');
  if (std::isnan(value)) return 0;
  FUZZ_CHECK((text[0] == '-') == (value < 0));
  if (std::isinf(value)) return 0;
  if (value == 0) {
    FUZZ_CHECK(text == " 0");
    return 0;
  }
  std::string_view body = std::string_view(text).substr(1);
  std::size_t exponent = body.find('E');
  CheckDigits(body.substr(0, exponent));
  if (exponent == std::string_view::npos) {
    // The plain form holds at most seven digits on either side of the point.
    std::size_t point = std::min(body.find('.'), body.size());
    FUZZ_CHECK(point <= kDigits && body.size() - point <= kDigits + 1);
  } else {
    FUZZ_CHECK(exponent == 1 || body[1] == '.');
    FUZZ_CHECK(body.size() - exponent == 4);  // E, the sign and two digits
    // Only where the plain form would need more than seven digits on a side of the point.
    int power = std::atoi(body.data() + exponent + 1);
    int count = static_cast<int>(exponent == 1 ? 1 : exponent - 1);
    FUZZ_CHECK(power >= static_cast<int>(kDigits) || count - power - 1 > static_cast<int>(kDigits));
  }

  // The text stands for the value to within half a unit of its seventh digit, and reads back
  // into a float that gives the same text.
  const char* number = text.c_str() + (text[0] == ' ' ? 1 : 0);
  char* end = nullptr;
  double read = std::strtod(number, &end);
  FUZZ_CHECK(*end == '\0');
  FUZZ_CHECK(std::fabs(read - value) <= 5.00001e-7 * std::fabs(value));
  FUZZ_CHECK(vestralo::NumberText(static_cast<float>(read)) == text);
  return 0;
}
