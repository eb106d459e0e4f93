#include "run/user_message.h"

#include <cstdio>

#include "base/utf8.h"
#include "run/cp437.h"

namespace vestralo {

namespace {

constexpr std::size_t kShownLimit = 255;
constexpr std::string_view kCutMark = "...";

void AppendHex(std::string& out, unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  out += hex;
}

// Appends the UTF-8 text with every byte that could act on a terminal written in hex; stops
// before a sequence that would run past `limit` bytes. Returns the bytes taken.
std::size_t AppendEscaped(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = Utf8SequenceAt(text, at);
    auto lead = static_cast<unsigned char>(text[at]);
    bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    bool shown_as_is = length != 0 && lead >= 0x20 && lead != 0x7F && !c1;
    std::size_t span = length == 0 ? 1 : length;
    if (at + span > limit) break;
    if (shown_as_is) {
      out.append(text.substr(at, span));
    } else {
      for (std::size_t i = 0; i < span; ++i)
        AppendHex(out, static_cast<unsigned char>(text[at + i]));
    }
    at += span;
  }
  return at;
}

}  // namespace

std::string ShownText(std::string_view text, TextOrigin origin,
                      std::span<const std::string> high_glyphs) {
  std::string shown;
  std::size_t taken = 0;
  if (origin == TextOrigin::Typed) {
    for (; taken < text.size() && taken < kShownLimit; ++taken) {
      auto byte = static_cast<unsigned char>(text[taken]);
      // A glyph of the host's code page is outside text too: it is shown safely all the same.
      if (byte >= 0x80 && high_glyphs.size() == 0x80) {
        AppendEscaped(shown, high_glyphs[byte - 0x80], std::string_view::npos);
      } else {
        shown += Cp437Glyph(byte);
      }
    }
  } else {
    taken = AppendEscaped(shown, text, kShownLimit);
  }
  if (taken < text.size()) shown += kCutMark;
  return shown;
}

std::string UserMessage(std::string_view path, std::string_view words) {
  std::string line = "vestralo: ";
  if (!path.empty()) {
    line += ShownText(path, TextOrigin::Outside);
    line += ": ";
  }
  AppendEscaped(line, words, words.size());
  line += '\n';
  return line;
}

}  // namespace vestralo
