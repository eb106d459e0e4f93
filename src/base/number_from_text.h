// Reading a number from the start of a text, as the days text and the header bytes are read.
#pragma once

#include <string_view>

namespace vestralo {

/// Reads as much of the text as forms a number and ignores the rest: a decimal number (blanks,
/// tabs and line ends ignored inside it, E or D for the exponent) or "&H" hexadecimal, "&O" or
/// "&" octal, optionally followed by a type mark. A text in which nothing fits reads as 0.
/// Raises 6 for a value too large for a double and 13 for a type mark the number does not fit.
double NumberFromText(std::string_view text);

/// What reading a number from the text gives: its value, and whether the reading took a digit
/// from it. A text that reads as 0 because no number stands in it takes none.
struct NumberReading {
  double value;
  bool took_digit;
};

/// Reads as `NumberFromText` does, raising the same errors.
NumberReading ReadNumber(std::string_view text);

}  // namespace vestralo
