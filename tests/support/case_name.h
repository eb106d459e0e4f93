// Names of parameterised cases that a filter or a log can use: short, made of letters, digits and
// "_" only, and the same whatever the compiler.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vestralo::test {

/// The case's place in its table, then a readable form of its text: letters and digits kept, the
/// wildcards spelt "star" and "any", and each run of other bytes one "_"; a text with none of
/// these is shown as its bytes in hex.
inline std::string CaseName(std::size_t index, std::string_view text) {
  constexpr std::size_t kTextPart = 24;
  auto plain = [](char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9');
  };
  std::string readable;
  for (char byte : text) {
    if (plain(byte)) {
      readable += byte;
    } else if (byte == '*' || byte == '?') {
      if (!readable.empty() && readable.back() != '_') readable += '_';
      readable += byte == '*' ? "star_" : "any_";
    } else if (!readable.empty() && readable.back() != '_') {
      readable += '_';
    }
  }
  if (readable.ends_with('_')) readable.pop_back();
  if (readable.empty() && !text.empty()) {
    readable = "x";
    for (char byte : text) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
      readable += hex;
    }
  }
  if (readable.empty()) readable = "empty";
  return std::to_string(index) + "_" + readable.substr(0, kTextPart);
}

/// The text in double quotes, each byte outside printable ASCII as \xHH: one line, whatever the
/// bytes.
inline std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char byte : text) {
    if (byte >= ' ' && byte <= '~' && byte != '"' && byte != '\\') {
      quoted += byte;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(byte));
      quoted += hex;
    }
  }
  return quoted + "\"";
}

}  // namespace vestralo::test
