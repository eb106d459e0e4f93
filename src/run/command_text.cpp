#include "run/command_text.h"

#include "base/ascii.h"

namespace vestralo {

namespace {

constexpr std::string_view kPatternSwitch = "/F=";
constexpr std::string_view kDaysSwitch = "/D=";

// The tail as the command text holds it, before raising: cut at the first CR, leading blanks
// dropped.
std::string_view CutTail(std::string_view tail) {
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::size_t start = tail.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : tail.substr(start);
}

}  // namespace

std::string CommandText(std::string_view tail) { return ToUpperAscii(CutTail(tail)); }

std::optional<std::string> SwitchValue(std::string_view command_text, std::string_view name) {
  std::size_t at = command_text.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = command_text.substr(at + name.size());
  return std::string(value.substr(0, value.find(' ')));
}

bool AsksForHelp(std::string_view command_text) {
  std::string rest(command_text);
  if (std::size_t at = rest.find(kPatternSwitch); at != std::string::npos) {
    std::size_t start = at + kPatternSwitch.size();
    // What follows the value is a blank or nothing, and "=" ends what stands before it, so
    // taking the value out cannot join a "/H" or "/?" that was not there.
    rest.erase(start, rest.find(' ', start) - start);
  }
  return rest.find("/?") != std::string::npos || rest.find("/H") != std::string::npos;
}

std::optional<RefusedWord> FirstRefusedWord(std::string_view tail) {
  std::string_view text = CutTail(tail);
  while (!text.empty()) {
    std::size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    if (!word.empty() && !word.starts_with('/')) return RefusedWord{std::string(word), false};
    std::string name = ToUpperAscii(word.substr(0, kPatternSwitch.size()));
    if (!word.empty() && name != kPatternSwitch && name != kDaysSwitch) {
      return RefusedWord{std::string(word), true};
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace vestralo
