// Reading a small file back through the platform, as the platform's tests check what a call
// wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vestralo::test {

/// The file's first bytes, up to 64, read at its start through the open handle.
inline std::string FirstBytes(Platform& platform, int handle) {
  std::string bytes(64, '\0');
  std::size_t moved = 0;
  EXPECT_EQ(platform.ReadAt(handle, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()},
                            0, moved),
            0);
  bytes.resize(moved);
  return bytes;
}

}  // namespace vestralo::test
