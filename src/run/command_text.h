// The command text and the values of its switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestralo {

/// The command text from the words after the program's name: cut at the first CR, leading
/// blanks dropped, a-z upper-cased; tabs, inner blanks and bytes from 80h up stay.
std::string CommandText(std::string_view tail);

/// The value of a switch such as "/F=": everything after its first occurrence, cut before the
/// first blank; no other byte ends it. None when the switch is absent.
std::optional<std::string> SwitchValue(std::string_view command_text, std::string_view name);

/// Whether the command text asks for help: it holds "/?" or "/H" outside the value of the first
/// "/F=". Since "/" also separates directories, the pattern keeps its own.
bool AsksForHelp(std::string_view command_text);

/// A word of the command text that the run refuses, as it was typed (not raised).
struct RefusedWord {
  std::string word;
  bool is_switch;  // it begins with "/" but is none of the switches; else it is no switch at all
  bool operator==(const RefusedWord&) const = default;
};

/// The first blank-separated word of the command text that is neither "/F=..." nor "/D=..." (in
/// either case); none when every word is one of them. A word that does not begin with "/", a
/// file name say, would otherwise be ignored, and so would a guessed switch such as "/N". The
/// help request is asked about before this, so its words are not refused.
std::optional<RefusedWord> FirstRefusedWord(std::string_view tail);

}  // namespace vestralo
