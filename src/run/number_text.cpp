/*
 * Turns a float into the report's decimal text. NumberText has snprintf expand the value, rounds
 * that text to seven digits itself, strips trailing zeros, and then chooses plain or exponent form
 * from the digit count and the exponent. Zero, NaN and infinity return before these steps.
 */
#include "run/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vestralo {

namespace {

constexpr int kDigits = 7;

}  // namespace

std::string NumberText(float value) {
  std::string text(1, std::signbit(value) && value != 0 ? '-' : ' ');
  if (std::isnan(value)) return text + "NaN";
  if (std::isinf(value)) return text + "INF";
  if (value == 0) return text + "0";

  // The exact decimal expansion of a float has at most 112 significant digits; the 8th decides
  // the rounding of the 7th, whatever follows it.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", std::fabs(static_cast<double>(value)));
  std::string digits;
  digits += exact[0];
  digits.append(exact + 2, kDigits);  // skips the point
  int exponent = std::atoi(std::strchr(exact, 'e') + 1);
  bool round_up = digits[kDigits] >= '5';
  digits.resize(kDigits);
  if (round_up) {
    int i = kDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    // All seven digits were 9 and are now 0, so a leading 1 goes in and the exponent rises. The
    // float nearest .01 expands to 9.9999997...e-03: it rounds to 1000000 with exponent -2, and
    // the text is " .01".
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int count = static_cast<int>(digits.size());

  int before_point = exponent >= 0 ? exponent + 1 : 0;
  int after_point = exponent >= 0 ? std::max(0, count - before_point) : count - exponent - 1;
  // 12345678 needs eight digits before the point, so it becomes " 1.234568E+07".
  if (before_point <= kDigits && after_point <= kDigits) {
    if (exponent >= 0) {
      text += digits.substr(0, std::min(count, before_point));
      text.append(static_cast<std::size_t>(std::max(0, before_point - count)), '0');
      if (count > before_point) {
        text += '.';
        text.append(digits, static_cast<std::size_t>(before_point));
      }
    } else {
      text += ".";
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text += digits;
    }
    return text;
  }
  text += digits[0];
  if (count > 1) {
    text += '.';
    text.append(digits, 1);
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + tail;
}

}  // namespace vestralo
