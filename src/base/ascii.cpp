/*
 * Maps a copy of the text byte by byte, keeping its length.
 */
#include "base/ascii.h"

namespace vestralo {

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

}  // namespace vestralo
