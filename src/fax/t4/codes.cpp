/*
 * Holds the T.4 codewords as strings of bits and expands them, at compile time, into tables
 * indexed by the next bits of the input. Each codeword fills the whole range of indices that begin
 * with it, so `LookupRun` and `LookupMode` find code and length with one array access. The white
 * and black run tables each combine their colour's terminating and make-up codes with the shared
 * extended ones. Overlapping codewords stop the build, and the assertions after the tables check
 * which leading bits stay unassigned. The accessors at the end give out the codeword lists
 * themselves.
 */
#include "fax/t4/codes.h"

#include <cstddef>

namespace vestralo::t4 {

namespace {

// T.4 table 2 (terminating codes) and table 3 (make-up codes), as printed in the
// recommendation. Element i of a terminating table codes run i.
constexpr std::array<RunCode, 64> kWhiteTerminating = {{
    {"00110101", 0},  {"000111", 1},    {"0111", 2},      {"1000", 3},      {"1011", 4},
    {"1100", 5},      {"1110", 6},      {"1111", 7},      {"10011", 8},     {"10100", 9},
    {"00111", 10},    {"01000", 11},    {"001000", 12},   {"000011", 13},   {"110100", 14},
    {"110101", 15},   {"101010", 16},   {"101011", 17},   {"0100111", 18},  {"0001100", 19},
    {"0001000", 20},  {"0010111", 21},  {"0000011", 22},  {"0000100", 23},  {"0101000", 24},
    {"0101011", 25},  {"0010011", 26},  {"0100100", 27},  {"0011000", 28},  {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34},
    {"00010100", 35}, {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39},
    {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43}, {"00101101", 44},
    {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54},
    {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
}};

// Runs 2 and 3 have the shortest codewords here, two bits each, so each of them fills 2^11 = 2048
// of the 8192 lookup entries.
constexpr std::array<RunCode, 64> kBlackTerminating = {{
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
}};

// Element i codes run 64 * (i + 1), so the last of the 27 codes 1728.
constexpr std::array<RunCode, 27> kWhiteMakeup = {{
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
}};

// Same order of runs as the white table. The 13-bit codewords here set the index width: each of
// them fills exactly one lookup entry.
constexpr std::array<RunCode, 27> kBlackMakeup = {{
    {"0000001111", 64},      {"000011001000", 128},   {"000011001001", 192},
    {"000001011011", 256},   {"000000110011", 320},   {"000000110100", 384},
    {"000000110101", 448},   {"0000001101100", 512},  {"0000001101101", 576},
    {"0000001001010", 640},  {"0000001001011", 704},  {"0000001001100", 768},
    {"0000001001101", 832},  {"0000001110010", 896},  {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
}};

// Element i codes run 1792 + 64 * i. These are entered into both colours' tables, so none may be
// the start of a white or black codeword, or begin with one.
constexpr std::array<RunCode, 13> kExtendedMakeup = {{
    {"00000001000", 1792},
    {"00000001100", 1856},
    {"00000001101", 1920},
    {"000000010010", 1984},
    {"000000010011", 2048},
    {"000000010100", 2112},
    {"000000010101", 2176},
    {"000000010110", 2240},
    {"000000010111", 2304},
    {"000000011100", 2368},
    {"000000011101", 2432},
    {"000000011110", 2496},
    {"000000011111", 2560},
}};

// Together these fill 126 of the 128 lookup entries: 64 for V0, 16 each for Horizontal, VR1 and
// VL1, 8 for Pass, 2 each for VR2 and VL2, and 1 each for VR3 and VL3. Only entries 0 and 1 stay
// free.
constexpr std::array<ModeCode, 9> kModeCodes = {{
    {"0001", Mode::Pass},
    {"001", Mode::Horizontal},
    {"1", Mode::V0},
    {"011", Mode::VR1},
    {"000011", Mode::VR2},
    {"0000011", Mode::VR3},
    {"010", Mode::VL1},
    {"000010", Mode::VL2},
    {"0000010", Mode::VL3},
}};

// The length has to come from the string, because leading 0 bits belong to the codeword but vanish
// from its number: "0111" and "111" both have the value 7.
constexpr std::size_t Length(const char* bits) {
  std::size_t n = 0;
  while (bits[n] != '\0') ++n;
  return n;
}

// Reads the first character as the most significant bit, so "0111" goes through 0, 1, 3 and ends
// at 7.
constexpr unsigned Value(const char* bits) {
  unsigned value = 0;
  for (std::size_t i = 0; bits[i] != '\0'; ++i) value = value * 2 + (bits[i] == '1' ? 1 : 0);
  return value;
}

using RunLookup = std::array<RunEntry, std::size_t{1} << kRunLookupBits>;
using ModeLookup = std::array<ModeEntry, std::size_t{1} << kModeLookupBits>;

// Every entry whose leading bits are the codeword gets it. A second codeword on an entry would
// mean that the table is not a prefix code: the build then fails (a constant expression may
// not throw).
constexpr void Enter(RunLookup& table, const RunCode& code, bool makeup) {
  const std::size_t length = Length(code.bits);
  // Moves the codeword to the top of the 13-bit index; the bits below it are whatever follows in
  // the input. White run 2, "0111", has value 7 and length 4, so it starts at 7 << 9 = 3584 and
  // fills 512 entries, up to 4095. A codeword longer than 13 bits would make the shift count wrap
  // to a huge number, which a constant expression rejects.
  const std::size_t first = std::size_t{Value(code.bits)} << (kRunLookupBits - length);
  const std::size_t count = std::size_t{1} << (kRunLookupBits - length);
  for (std::size_t i = first; i < first + count; ++i) {
    // Length 0 marks a free entry, which works because no codeword is empty.
    if (table[i].length != 0) throw "T.4 run codes overlap";
    // The narrowing loses nothing: the longest run is 2560 and the longest codeword 13 bits.
    table[i] =
        RunEntry{static_cast<std::uint16_t>(code.run), static_cast<std::uint8_t>(length), makeup};
  }
}

constexpr RunLookup BuildRunLookup(Color color) {
  // Value-initialised, so an entry that no codeword reaches keeps length 0, which `LookupRun`
  // returns as "no codeword".
  RunLookup table{};
  for (const RunCode& code : color == Color::White ? kWhiteTerminating : kBlackTerminating) {
    Enter(table, code, false);
  }
  // The flag is what tells a make-up code from a terminating one after a lookup; the entry does
  // not say which list it came from otherwise.
  for (const RunCode& code : color == Color::White ? kWhiteMakeup : kBlackMakeup) {
    Enter(table, code, true);
  }
  // The order of the three passes does not affect the result, since a clash between any two lists
  // fails the build whichever is entered first.
  for (const RunCode& code : kExtendedMakeup) Enter(table, code, true);
  return table;
}

// Fills ranges as `Enter` does, over a 7-bit index. Pass, "0001", has value 1 and length 4, so it
// starts at 1 << 3 = 8 and fills entries 8 to 15.
constexpr ModeLookup BuildModeLookup() {
  ModeLookup table{};
  for (const ModeCode& code : kModeCodes) {
    const std::size_t length = Length(code.bits);
    const std::size_t first = std::size_t{Value(code.bits)} << (kModeLookupBits - length);
    const std::size_t count = std::size_t{1} << (kModeLookupBits - length);
    for (std::size_t i = first; i < first + count; ++i) {
      if (table[i].length != 0) throw "T.4 mode codes overlap";
      // A free entry also reads as `Mode::Pass`, the default of `ModeEntry`, so only a nonzero
      // length shows that a mode was found.
      table[i] = ModeEntry{code.mode, static_cast<std::uint8_t>(length)};
    }
  }
  return table;
}

// No run codeword starts with eight 0 bits, so a reader that meets them may take them as the
// start of an end-of-line code (or fill) without a lookup.
constexpr bool NoCodeStartsWithEightZeros(const RunLookup& table) {
  // Indices whose top eight of 13 bits are 0 are those below 2^5 = 32, so checking these 32
  // entries covers every pattern that starts so.
  for (std::size_t i = 0; i < (std::size_t{1} << (kRunLookupBits - 8)); ++i) {
    if (table[i].length != 0) return false;
  }
  return true;
}
}  // namespace

namespace detail {
// The header's `extern` declarations give these tables external linkage; without them a
// namespace-scope constant would be local to this file and the inline lookups elsewhere would not
// link. Being `constexpr`, they are also complete before any code runs.
constexpr RunLookup kWhiteRunLookup = BuildRunLookup(Color::White);
constexpr RunLookup kBlackRunLookup = BuildRunLookup(Color::Black);
constexpr ModeLookup kModeLookup = BuildModeLookup();
}  // namespace detail

// The margin is exact: the lowest filled entry is 32, from the extended code "00000001000" (value
// 8, shifted left by 2). A codeword with one more leading 0 would fail here.
static_assert(NoCodeStartsWithEightZeros(detail::kWhiteRunLookup));
static_assert(NoCodeStartsWithEightZeros(detail::kBlackRunLookup));
// 0000000 and 0000001 (the extensions) start no mode code.
static_assert(detail::kModeLookup[0].length == 0 && detail::kModeLookup[1].length == 0);

// The span views a table with static storage, so it stays valid for the whole run of the program
// and the caller owns nothing.
std::span<const RunCode> TerminatingCodes(Color color) {
  return color == Color::White ? std::span<const RunCode>(kWhiteTerminating)
                               : std::span<const RunCode>(kBlackTerminating);
}

std::span<const RunCode> MakeupCodes(Color color) {
  return color == Color::White ? std::span<const RunCode>(kWhiteMakeup)
                               : std::span<const RunCode>(kBlackMakeup);
}

std::span<const RunCode> ExtendedMakeupCodes() { return kExtendedMakeup; }

// The same list that `kModeLookup` is built from, so codewords taken from here and results of
// `LookupMode` cannot disagree.
std::span<const ModeCode> ModeCodes() { return kModeCodes; }

}  // namespace vestralo::t4
