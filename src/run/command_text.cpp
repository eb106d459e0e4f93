#include "run/command_text.h"

#include "base/ascii.h"

namespace vestralo {

std::string CommandText(std::string_view tail) {
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  std::size_t start = tail.find_first_not_of(' ');
  return ToUpperAscii(start == std::string_view::npos ? "" : tail.substr(start));
}

std::optional<std::string> SwitchValue(std::string_view command_text, std::string_view name) {
  std::size_t at = command_text.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = command_text.substr(at + name.size());
  return std::string(value.substr(0, value.find(' ')));
}

}  // namespace vestralo
