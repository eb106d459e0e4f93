/*
 * Joins prefix, path and words into one line.
 */
#include "run/user_message.h"

#include <algorithm>

namespace vestralo {

std::string UserMessage(std::string_view path, std::string_view words) {
  std::string line = "vestralo: ";
  if (!path.empty()) {
    line += path;
    line += ": ";
  }
  line += words;
  // Without the cast, bytes from 80h up could be negative and be replaced too.
  std::replace_if(
      line.begin(), line.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }, '?');
  // Added last, or the replacement would turn it into "?".
  line += '\n';
  return line;
}

}  // namespace vestralo
