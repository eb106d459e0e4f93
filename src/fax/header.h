// The facts of a fax file's header and sample that the steps work by, stated once.
#pragma once

#include <cstdint>

namespace vestralo::header {

/// The channel that a step opens a fax file on.
inline constexpr int kChannel = 1;

/// Byte 13 declares the coding's line count; a file to adopt gets 4 there unless it already
/// reads as a number of 2 or more.
inline constexpr std::int32_t kLinesPosition = 13;
inline constexpr std::uint8_t kLinesByte = 4;

/// Byte 15 holding 2 is the mark of a 2-D header; byte 16, next to it, is written 0 with it.
inline constexpr std::int32_t kMarkPosition = 15;
inline constexpr std::uint8_t kMark = 2;
inline constexpr std::int32_t kLastPosition = kMarkPosition + 1;
inline constexpr std::uint8_t kMarkBytes[] = {kMark, 0};

/// The sampled range: the classifier looks at positions 1 to 25001 at most, so reading a file
/// never needs more than that.
inline constexpr std::int32_t kSampledRange = 25001;

}  // namespace vestralo::header
