// The loop that moves a whole range through a host call that may move only part of it, written
// once for every host's reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vestralo {

/// Moves the bytes at the 0-based offset with `step(part, at, got)`, one host call that moves
/// `got` bytes of `part` at `at` and returns 0 or a host error, until all are moved or a call
/// moves none (the end of the file). `moved` is the number moved, also when an error stopped
/// the transfer part-way. Returns 0 or the host error.
template <typename Byte, typename Step>
int TransferWhole(std::span<Byte> bytes, std::int64_t offset, std::size_t& moved, Step step) {
  moved = 0;
  while (moved < bytes.size()) {
    std::size_t got = 0;
    if (int error = step(bytes.subspan(moved), offset + static_cast<std::int64_t>(moved), got)) {
      return error;
    }
    if (got == 0) break;
    moved += got;
  }
  return 0;
}

}  // namespace vestralo
