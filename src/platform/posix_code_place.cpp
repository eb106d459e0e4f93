#include "platform/code_place.h"

// Laid down by the linker at the image's first byte.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace vestralo {

std::uintptr_t CodeOffset(const void* address) {
  if (address == nullptr) return 0;
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace vestralo
