/*
 * Turns the start of a text into a double and reports whether a digit was read; what follows the
 * number is ignored, not refused. ReadNumber drops leading blanks, cuts the rest to a fixed length
 * and passes it to ReadBased if it begins with "&", otherwise to a DecimalReader. A reader serves
 * one Read: its fields gather sign, digits, scale and exponent during the scan, and Value and
 * CheckTypeMark then work from them. Only the decimal path raises errors, for overflow or a type
 * mark that does not fit.
 */
#include "base/number_from_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/ascii.h"
#include "base/run_error.h"

namespace vestralo {

namespace {

constexpr std::size_t kReadLimit = 128;
constexpr int kMantissaDigits = 19;
constexpr int kExponentCap = 32767;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "&" forms: no white space is skipped, and the digits form a 32-bit value that reads as a
// 16-bit one while its upper half is zero, unless a "&" follows it.
NumberReading ReadBased(std::string_view text) {
  std::size_t i = 1;
  unsigned base = 8;
  if (i < text.size() && ToUpperAscii(text[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < text.size() && ToUpperAscii(text[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  std::size_t digits_from = i;
  for (; i < text.size(); ++i) {
    char c = ToUpperAscii(text[i]);
    unsigned digit;
    if (IsDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    // Unsigned arithmetic, so digits beyond 32 bits wrap: &H100000001 reads as 1.
    value = value * base + digit;
  }
  bool took_digit = i > digits_from;
  // Two's complement negation: &H-1 becomes FFFFFFFFh, whose upper half is set, so it reads as a
  // 32-bit -1.
  if (negative) value = ~value + 1;
  bool long_mark = i < text.size() && text[i] == '&';
  if (!long_mark && (value >> 16) == 0) {
    // &HFFFF gives -1 here, while &HFFFF& goes to the return below and gives 65535.
    return {static_cast<double>(static_cast<std::int16_t>(value)), took_digit};
  }
  return {static_cast<double>(static_cast<std::int32_t>(value)), took_digit};
}

class DecimalReader {
 public:
  explicit DecimalReader(std::string_view text) : text_(text) {}

  NumberReading Read() {
    SkipBlanks();
    if (At() == '+' || At() == '-') {
      negative_ = At() == '-';
      ++i_;
    }
    ReadMantissa();
    SkipBlanks();
    if (ToUpperAscii(At()) == 'E' || ToUpperAscii(At()) == 'D') {
      has_exponent_ = true;
      ++i_;
      ReadExponent();
    }
    double value = Value();
    SkipBlanks();
    CheckTypeMark(value);
    return {value, has_digit_};
  }

 private:
  char At() const { return i_ < text_.size() ? text_[i_] : '\0'; }

  void SkipBlanks() {
    while (i_ < text_.size() &&
           (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r')) {
      ++i_;
    }
  }

  void ReadMantissa() {
    for (;; ++i_) {
      // Blanks are skipped between digits too, so "1 2" reads as 12.
      SkipBlanks();
      char c = At();
      if (c == '.' && !has_point_) {
        has_point_ = true;
        continue;
      }
      if (!IsDigit(c)) return;
      has_digit_ = true;
      if (has_point_) ++fraction_digits_;
      if (c == '0' && kept_ == 0) {
        // A leading zero is not kept but still moves the point: 0.05 keeps "5" with scale -2, one
        // step for the zero and one for the 5.
        if (has_point_) --scale_;
        continue;
      }
      if (kept_ < kMantissaDigits) {
        mantissa_ += c;
        ++kept_;
        if (has_point_) --scale_;
      } else if (!has_point_) {
        ++scale_;  // a dropped digit still counts for the magnitude
      }
    }
  }

  void ReadExponent() {
    SkipBlanks();
    bool negative = false;
    if (At() == '+' || At() == '-') {
      negative = At() == '-';
      ++i_;
    }
    int exponent = 0;
    for (;; ++i_) {
      SkipBlanks();
      if (!IsDigit(At())) break;
      // Capping at every digit keeps the int from overflowing, however long the exponent is.
      exponent = std::min(kExponentCap, exponent * 10 + (At() - '0'));
    }
    exponent_ = negative ? -exponent : exponent;
  }

  double Value() const {
    if (kept_ == 0) return 0.0;  // no non-zero digit: +0 whatever the sign
    // The text has no decimal point, so strtod does not depend on the locale: 12.5 is passed as
    // "125e-1".
    std::string digits = mantissa_ + "e" + std::to_string(scale_ + exponent_);
    double value = std::strtod(digits.c_str(), nullptr);
    if (std::isinf(value)) RaiseError(ErrorNumber::Overflow);
    return negative_ ? -value : value;
  }

  void CheckTypeMark(double value) const {
    // Without a digit the mark is not judged, so a lone "%" reads as 0 with no error.
    if (!has_digit_) return;
    bool whole = !has_point_ && !has_exponent_;
    bool fits = true;
    switch (At()) {
      case '%':
        fits = whole && value >= -32768 && value <= 32767;
        break;
      case '&':
        fits = whole && value >= -2147483648.0 && value <= 2147483647.0;
        break;
      case '@':
        // Trailing zeros count as fraction digits: 1.5000@ fits, 1.50000@ does not.
        fits = !has_exponent_ && fraction_digits_ <= 4 &&
               std::fabs(value * 10000) < 9223372036854775808.0;
        break;
      default:
        break;
    }
    if (!fits) RaiseError(ErrorNumber::TypeMismatch);
  }

  std::string_view text_;
  std::size_t i_ = 0;
  bool negative_ = false;
  bool has_digit_ = false;
  bool has_point_ = false;
  bool has_exponent_ = false;
  int fraction_digits_ = 0;
  std::string mantissa_;
  int kept_ = 0;
  int scale_ = 0;
  int exponent_ = 0;
};

}  // namespace

double NumberFromText(std::string_view text) { return ReadNumber(text).value; }

NumberReading ReadNumber(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {0.0, false};
  // Blanks skipped above do not use up the limit; characters past it are dropped silently, even in
  // mid-number.
  text = text.substr(start, kReadLimit);
  if (text[0] == '&') return ReadBased(text);
  return DecimalReader(text).Read();
}

}  // namespace vestralo
