#include "run/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/case_name.h"

namespace vestralo {
namespace {

struct TextCase {
  float value;
  const char* text;
};

// The case as the test list and failure messages show it.
void PrintTo(const TextCase& c, std::ostream* out) { *out << test::Quoted(c.text); }

class NumberTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTable, WritesTheReportForm) {
  EXPECT_EQ(NumberText(GetParam().value), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    WholeAndPlain, NumberTextTable,
    testing::Values(TextCase{0.0f, " 0"}, TextCase{-0.0f, " 0"}, TextCase{1.0f, " 1"},
                    TextCase{-3.0f, "-3"}, TextCase{100.0f, " 100"},
                    TextCase{1200000.0f, " 1200000"}, TextCase{1.5f, " 1.5"},
                    TextCase{-1.5f, "-1.5"}, TextCase{0.5f, " .5"}, TextCase{-0.25f, "-.25"},
                    // The float nearest 0.1 is 0.100000001490116...: the 8th digit is 0.
                    TextCase{0.1f, " .1"}, TextCase{1234567.0f, " 1234567"},
                    TextCase{9999999.0f, " 9999999"}, TextCase{-9999999.0f, "-9999999"},
                    TextCase{123.4567f, " 123.4567"}, TextCase{0.1234567f, " .1234567"},
                    // Seven digits after the point still fit, leading zeros included.
                    TextCase{1e-7f, " .0000001"}, TextCase{0.0123456f, " .0123456"},
                    TextCase{1.5e-6f, " .0000015"}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

INSTANTIATE_TEST_SUITE_P(
    ExponentForm, NumberTextTable,
    testing::Values(TextCase{1e7f, " 1E+07"}, TextCase{-1e7f, "-1E+07"},
                    TextCase{12345678.0f, " 1.234568E+07"}, TextCase{16777216.0f, " 1.677722E+07"},
                    TextCase{1e-8f, " 1E-08"}, TextCase{1.5e-7f, " 1.5E-07"},
                    // Eight digits would stand after the point.
                    TextCase{0.01234567f, " 1.234567E-02"}, TextCase{1e20f, " 1E+20"},
                    TextCase{-2.5e-20f, "-2.5E-20"}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

INSTANTIATE_TEST_SUITE_P(
    Limits, NumberTextTable,
    testing::Values(TextCase{std::numeric_limits<float>::max(), " 3.402823E+38"},
                    TextCase{std::numeric_limits<float>::lowest(), "-3.402823E+38"},
                    TextCase{std::numeric_limits<float>::min(), " 1.175494E-38"},
                    TextCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
                    TextCase{-std::numeric_limits<float>::denorm_min(), "-1.401298E-45"},
                    TextCase{std::numeric_limits<float>::epsilon(), " 1.192093E-07"}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// The 8th digit of the exact value decides: 5 or more rounds up, ties included, and nothing
// beyond it is rounded first.
INSTANTIATE_TEST_SUITE_P(
    Rounding, NumberTextTable,
    testing::Values(TextCase{1234566.5f, " 1234567"}, TextCase{1234567.5f, " 1234568"},
                    TextCase{123456.25f, " 123456.3"}, TextCase{-123456.25f, "-123456.3"},
                    TextCase{123456.75f, " 123456.8"}, TextCase{1000000.5f, " 1000001"},
                    TextCase{1234567.4f, " 1234567"},
                    // Exactly 1.00049149990081787109375: 4 then 999 must not round up.
                    TextCase{1.0004914999008179f, " 1.000491"},
                    // The largest float below 1, .99999994039...: no carry.
                    TextCase{0.99999994f, " .9999999"},
                    // 99999992 has eight digits: 9.9999992 keeps seven.
                    TextCase{99999992.0f, " 9.999999E+07"},
                    // The float nearest 1E+28 is 9.9999994421...E+27; the one above it is
                    // 1.00000006...E+28. Likewise next to 1E-38.
                    TextCase{1e28f, " 9.999999E+27"}, TextCase{0x1.027e74p+93f, " 1E+28"},
                    TextCase{1e-38f, " 9.999999E-39"}, TextCase{0x1.b38fbcp-127f, " 1E-38"}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// A carry through seven 9s adds a digit and can move the value between the two forms.
INSTANTIATE_TEST_SUITE_P(Carry, NumberTextTable,
                         testing::Values(TextCase{0.009999999776482582f, " .01"},
                                         TextCase{-9.999999747378752e-05f, "-.0001"},
                                         TextCase{9.999999974752427e-07f, " .000001"},
                                         TextCase{9.99999993922529e-09f, " 1E-08"},
                                         TextCase{99999997952.0f, " 1E+11"},
                                         TextCase{9.999999680285692e+37f, " 1E+38"}),
                         [](const auto& info) {
                           return test::CaseName(info.index, info.param.text);
                         });

TEST(NumberTextTest, ErrorNumbersAreABlankAndTheirDigits) {
  for (int number = 1; number <= 255; ++number) {
    EXPECT_EQ(NumberText(static_cast<float>(number)), " " + std::to_string(number));
  }
}

// Reading a text back and rounding it to a float gives a float with the same text. The one
// exception: the nearest float to a power of ten can lie more than half a unit of the 7th digit
// below it, and then writes as 9.999999 of the decade below (only 1E+28 and 1E-38 among all
// floats; see the table above).
void ExpectRoundTrip(float value) {
  std::string text = NumberText(value);
  if (text.substr(1) == "1E+28" || text.substr(1) == "1E-38") return;
  float back = static_cast<float>(std::strtod(text.c_str(), nullptr));
  EXPECT_EQ(NumberText(back), text) << std::hexfloat << value;
}

TEST(NumberTextTest, TextSurvivesARoundTrip) {
  std::uint32_t bits = 0x9e3779b9u;
  for (int i = 0; i < 100000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float value = std::bit_cast<float>(bits);
    if (std::isfinite(value)) ExpectRoundTrip(value);
  }
}

// Next to the powers of ten the digit count changes and the carries happen.
TEST(NumberTextTest, TextSurvivesARoundTripNextToPowersOfTen) {
  for (int exponent = -45; exponent <= 38; ++exponent) {
    auto power = std::bit_cast<std::int32_t>(static_cast<float>(std::pow(10.0, exponent)));
    for (std::int32_t bits = std::max(1, power - 4); bits <= power + 4; ++bits) {
      float value = std::bit_cast<float>(bits);
      ExpectRoundTrip(value);
      ExpectRoundTrip(-value);
    }
  }
}

}  // namespace
}  // namespace vestralo
