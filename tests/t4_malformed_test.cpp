// The strict decoder on malformed lines: vertical codes that land outside the line or do not
// move right, and a line's last code cut short by the end-of-line code after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/t4/decoder.h"
#include "support/t4_support.h"

namespace vestralo {
namespace {

using t4::BitOrder;
using t4::Coding;
using t4::Color;
using test::BitWriter;
using test::Changes;

constexpr int kWidth = 1728;

// Whether the two-dimensional line that `codes` writes, coded against a good one-dimensional
// line of the reference changes, is good.
template <typename Codes>
bool TwoDimensionalLineIsGood(const Changes& reference, Codes codes) {
  BitWriter writer;
  writer.Eol();
  writer.Put("1");
  writer.OneDimensionalLine(reference, kWidth);
  writer.Eol();
  writer.Put("0");
  codes(writer);
  writer.Eol();
  const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
  const auto lines = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::TwoDimensional);
  return lines.size() == 3 && lines[0].good && lines[1].good;
}

TEST(T4Malformed, VerticalCodesMustLandRightOfTheCurrentPositionAndWithinTheLine) {
  // Mode codes: V0 1, VR1 011, VR2 000011, VR3 0000011, VL1 010, VL2 000010.
  struct Case {
    const char* what;
    Changes reference;
    std::string modes;
    bool good;
  };
  const Case cases[] = {
      {"V0 to the end of a white line", {}, "1", true},
      {"VR1 past the end of a white line", {}, "011", false},
      {"VR2 onto the end of the line", {1726}, "000011", true},
      {"VR3 past the end of the line", {1726}, "0000011", false},
      {"V0, V0, V0 along the reference", {500, 501}, "111", true},
      {"VL1 back onto the current position, then V0", {500, 501}, "10101", false},
      {"VL2 left of the current position, then V0", {500, 501}, "10000101", false},
      {"VL1 onto the first pel, then V0", {1}, "0101", true},
      {"VL2 before the first pel", {1}, "0000101", false},
  };
  for (const Case& c : cases) {
    const bool good = TwoDimensionalLineIsGood(
        c.reference, [&](BitWriter& writer) { writer.Put(c.modes.c_str()); });
    EXPECT_EQ(good, c.good) << c.what;
  }
}

TEST(T4Malformed, LastCodeNeverBorrowsBitsOfTheEndOfLineCode) {
  // Black run 3 is 10, black run 6 is 0010: written without their last 0 bit, the 0 bits of the
  // end-of-line code would complete them.
  for (const bool whole : {true, false}) {
    BitWriter mh;
    mh.Eol();
    mh.Run(Color::White, kWidth - 3);
    mh.Put(whole ? "10" : "1");
    mh.Eol();
    const std::vector<std::uint8_t> mh_bytes = mh.Bytes(BitOrder::MsbFirst);
    const auto mh_lines = test::ReadAll(mh_bytes, BitOrder::MsbFirst, Coding::OneDimensional);
    ASSERT_EQ(mh_lines.size(), 2U);
    EXPECT_EQ(mh_lines[0].good, whole) << "one-dimensional, whole " << whole;

    // Horizontal mode: white run, then black run 6 to the end of the line.
    const bool two_dimensional = TwoDimensionalLineIsGood({}, [&](BitWriter& writer) {
      writer.Put("001");
      writer.Run(Color::White, kWidth - 6);
      writer.Put(whole ? "0010" : "001");
    });
    EXPECT_EQ(two_dimensional, whole) << "two-dimensional, whole " << whole;
  }
}

}  // namespace
}  // namespace vestralo
