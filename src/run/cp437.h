// Code page 437, the character set of the report's bytes, shown on a UTF-8 terminal.
#pragma once

#include <string_view>

namespace vestralo {

/// The UTF-8 text of the screen character that the byte shows as in code page 437.
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace vestralo
