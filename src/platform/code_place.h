// Where in the program a return address lies, for the fatal path's message.
#pragma once

#include <cstdint>

namespace vestralo {

/// The address's offset from the start of the program's image: the same for the same place in
/// the same build, wherever the image was loaded. A null address (an error raised from no call
/// of the program's own, such as a failed allocation) has no place: 0.
std::uintptr_t CodeOffset(const void* address);

}  // namespace vestralo
