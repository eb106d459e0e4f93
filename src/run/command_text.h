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

/// The first blank-separated word of the command text that does not begin with "/", as it was
/// typed (not raised); none when every word is a switch. Such a word, a file name say, would
/// otherwise be ignored.
std::optional<std::string> StrayWord(std::string_view tail);

}  // namespace vestralo
