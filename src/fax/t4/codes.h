// The code tables of ITU-T Recommendation T.4 (Group 3 facsimile): the run-length codes of
// one-dimensional (MH) coding, the mode codes of two-dimensional (MR) coding, and the scan line
// widths of the recommendation. The decoder of decoder.h reads through these tables only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vestralo::t4 {

/// The pels along a scan line that T.4 (section 2.2) provides for: 1728, 2048 and 2432 (A4, B4,
/// A3) at 8 pels/mm, 1216 and 864 (A5, A6) at 8 pels/mm, and the same five paper widths at 16
/// pels/mm (3456, 4096, 4864, 2432, 1728), 300 pels/25.4 mm (2592, 3072, 3648, 1824, 1296),
/// 600 pels/25.4 mm (5184, 6144, 7296, 3648, 2592) and 1200 pels/25.4 mm (10368, 12288, 14592,
/// 7296, 5184). A line counts as good only when it decodes to one of these.
inline constexpr std::array<int, 19> kPageWidths = {864,  1216, 1296,  1728,  1824, 2048, 2432,
                                                    2592, 3072, 3456,  3648,  4096, 4864, 5184,
                                                    6144, 7296, 10368, 12288, 14592};

/// The widest line of `kPageWidths`; no run or position beyond it is ever decoded.
inline constexpr int kMaxPageWidth = 14592;

constexpr bool IsPageWidth(int width) {
  return std::find(kPageWidths.begin(), kPageWidths.end(), width) != kPageWidths.end();
}

enum class Color : std::uint8_t { White, Black };

constexpr Color Other(Color color) { return color == Color::White ? Color::Black : Color::White; }

/// A run-length codeword: its bits as written in T.4 (first bit left), and the run length.
struct RunCode {
  const char* bits;
  int run;
};

/// The terminating codes of a colour, for runs 0 to 63 (element i codes run i).
std::span<const RunCode> TerminatingCodes(Color color);
/// The make-up codes of a colour, for runs 64 to 1728 in steps of 64.
std::span<const RunCode> MakeupCodes(Color color);
/// The extended make-up codes, common to both colours, for runs 1792 to 2560 in steps of 64.
std::span<const RunCode> ExtendedMakeupCodes();

/// The codes of two-dimensional coding (T.4 section 4.2.1.3.3, table 4). The extension codes
/// (0000001xxx: 2-D extensions and uncompressed mode) are deliberately absent: a reading that
/// meets one treats it as an invalid code.
enum class Mode : std::uint8_t { Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3 };

struct ModeCode {
  const char* bits;
  Mode mode;
};

std::span<const ModeCode> ModeCodes();

/// The offset a1 - b1 of a vertical mode; 0 for pass and horizontal mode.
constexpr int VerticalOffset(Mode mode) {
  switch (mode) {
    case Mode::VR1:
      return 1;
    case Mode::VR2:
      return 2;
    case Mode::VR3:
      return 3;
    case Mode::VL1:
      return -1;
    case Mode::VL2:
      return -2;
    case Mode::VL3:
      return -3;
    default:
      return 0;
  }
}

/// What the next bits of a run of one colour start with. `length` 0: no run codeword of that
/// colour starts with these bits (this includes every pattern of 8 or more 0 bits: end-of-line
/// codes, fill and the 1-D extension codes).
struct RunEntry {
  std::uint16_t run = 0;
  std::uint8_t length = 0;
  bool makeup = false;
};

/// Number of bits that `LookupRun` takes: the longest run codeword (black make-up) is 13 bits.
inline constexpr int kRunLookupBits = 13;

/// What the next bits of a two-dimensional line start with; `length` 0: no mode code (an
/// extension code, or 7 or more 0 bits).
struct ModeEntry {
  Mode mode = Mode::Pass;
  std::uint8_t length = 0;
};

/// Number of bits that `LookupMode` takes: the longest mode code is 7 bits.
inline constexpr int kModeLookupBits = 7;

namespace detail {
// Built at compile time from the tables above (codes.cpp); entry i holds the codeword that
// the bits of i (first bit most significant) start with.
extern const std::array<RunEntry, std::size_t{1} << kRunLookupBits> kWhiteRunLookup;
extern const std::array<RunEntry, std::size_t{1} << kRunLookupBits> kBlackRunLookup;
extern const std::array<ModeEntry, std::size_t{1} << kModeLookupBits> kModeLookup;
}  // namespace detail

/// The codeword that the 13 bits `next` (first bit most significant, below 2^13) start with.
inline RunEntry LookupRun(Color color, unsigned next) {
  return (color == Color::White ? detail::kWhiteRunLookup : detail::kBlackRunLookup)[next];
}

/// The mode code that the 7 bits `next` (first bit most significant, below 2^7) start with.
inline ModeEntry LookupMode(unsigned next) { return detail::kModeLookup[next]; }

}  // namespace vestralo::t4
