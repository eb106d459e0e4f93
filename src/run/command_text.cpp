#include "run/command_text.h"

namespace vestralo {

std::string CommandText(std::string_view tail) {
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::size_t start = tail.find_first_not_of(' ');
  std::string text(start == std::string_view::npos ? "" : tail.substr(start));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::optional<std::string> SwitchValue(std::string_view command_text, std::string_view name) {
  std::size_t at = command_text.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = command_text.substr(at + name.size());
  return std::string(value.substr(0, value.find(' ')));
}

}  // namespace vestralo
