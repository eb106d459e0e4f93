// Where in the program a return address lies, for the fatal path's message.
#pragma once

#include <cstdint>

namespace vestralo {

/// The address's offset from the start of the program's image: the same for the same place in
/// the same build, wherever the image was loaded.
std::uintptr_t CodeOffset(const void* address);

}  // namespace vestralo
