/*
 * Checks bytes for well-formed UTF-8 one sequence at a time; the repair walks its input by the
 * lengths that this check returns, and a length of 0 makes it replace one byte and go on.
 */
#include "base/utf8.h"

#include <cstdint>

namespace vestralo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
  // The lead byte is read before any length check, so `at` must lie inside `bytes`.
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || bytes.size() - at < length) return 0;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string ValidUtf8(std::string_view bytes, bool& valid) {
  std::string text;
  text.reserve(bytes.size());
  valid = true;
  for (std::size_t at = 0; at < bytes.size();) {
    if (std::size_t length = Utf8SequenceAt(bytes, at)) {
      text.append(bytes.substr(at, length));
      at += length;
    } else {
      text.append(kReplacement);
      valid = false;
      // Only one byte is passed over, so E2 82 41 gives two replacements and keeps the 41 as "A".
      ++at;
    }
  }
  return text;
}

}  // namespace vestralo
