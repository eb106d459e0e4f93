// The one case rule of names, switches and numbers: only the ASCII letters a-z have an upper
// case; every other byte, those from 80h up included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace vestralo {

constexpr bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

constexpr char ToUpperAscii(char c) {
  return IsLowerAscii(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The text with a-z upper-cased.
std::string ToUpperAscii(std::string_view text);

}  // namespace vestralo
