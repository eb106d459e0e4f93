#include "platform/code_place.h"

extern "C" char __executable_start;  // laid down by the linker at the image's first byte

namespace vestralo {

std::uintptr_t CodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace vestralo
