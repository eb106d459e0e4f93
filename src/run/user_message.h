// The lines that the program writes on standard error, besides the report on standard output.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vestralo {

/// Where a text that a message shows comes from, which says how its bytes are read.
enum class TextOrigin {
  Typed,    // the command text: each byte is its code page 437 character, as the report shows it
  Outside,  // a host path, a journal's text, the host's words: read as UTF-8
};

/// The text as a line on standard error shows it, in UTF-8, so that no name can send a
/// terminal control. Typed text shows each byte as the report shows it: its code page 437
/// character (control bytes as their glyphs), or from 80h up its character in `high_glyphs`
/// where the host gives them (`Platform::HighScreenGlyphs`). Outside text keeps its valid UTF-8
/// sequences, except the C1 controls U+0080 to U+009F; each byte of those, of an invalid sequence,
/// below 20h and 7Fh is written as "\xNN" with upper-case hex. A text longer than 255 bytes is cut
/// there (before a character that would straddle the cut) and followed by "...".
std::string ShownText(std::string_view text, TextOrigin origin,
                      std::span<const std::string> high_glyphs = {});

/// "vestralo: ", the host path shown as outside text and ": " where there is one, the words and
/// a line end. The words are the caller's own, with every text from outside or from the command
/// line put in as `ShownText` gives it; any control byte left in them is written as "\xNN" all
/// the same.
std::string UserMessage(std::string_view path, std::string_view words);

}  // namespace vestralo
