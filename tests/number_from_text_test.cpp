#include "base/number_from_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "support/case_name.h"

namespace vestralo {
namespace {

// The error number the reading raises, 0 when it raises none.
int ErrorOf(std::string_view text) {
  try {
    NumberFromText(text);
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

struct ReadCase {
  std::string text;
  double number;
};

// The case as the test list and failure messages show it.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << test::Quoted(c.text); }

class NumberFromTextTable : public testing::TestWithParam<ReadCase> {};

TEST_P(NumberFromTextTable, ReadsTheNumber) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(NumberFromText(c.text), c.number) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    ResultsTheCallersMeet, NumberFromTextTable,
    testing::Values(ReadCase{"1", 1}, ReadCase{"", 0}, ReadCase{"7X", 7}, ReadCase{"-3", -3},
                    ReadCase{"7D", 7}, ReadCase{"7E", 7}, ReadCase{"1E2", 100},
                    ReadCase{"1.5", 1.5}, ReadCase{"1,5", 1}, ReadCase{"1 2", 12},
                    ReadCase{"&H10", 16}, ReadCase{"240131", 240131}, ReadCase{"YYMMDD", 0}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

INSTANTIATE_TEST_SUITE_P(
    DecimalForm, NumberFromTextTable,
    testing::Values(ReadCase{".5", 0.5}, ReadCase{"5.", 5}, ReadCase{"1.2.3", 1.2},
                    ReadCase{"- 5", -5}, ReadCase{"+5", 5}, ReadCase{"+-5", 0}, ReadCase{"--5", 0},
                    ReadCase{".", 0}, ReadCase{"0.05", 0.05}, ReadCase{"007", 7},
                    ReadCase{"1e2", 100}, ReadCase{"1d2", 100}, ReadCase{"1D2", 100},
                    ReadCase{"2.5E-1", 0.25}, ReadCase{"1E+2", 100}, ReadCase{"1E", 1},
                    ReadCase{"1E-", 1}, ReadCase{"1E+-2", 1}, ReadCase{"1EE2", 1},
                    ReadCase{"1E2.5", 100}, ReadCase{"1E2E3", 100},
                    ReadCase{"999999999999999", 999999999999999.0}, ReadCase{"3.14X", 3.14},
                    ReadCase{"12-3", 12}, ReadCase{"1+2", 1}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// Blanks, tabs, line feeds and carriage returns vanish anywhere inside a decimal number.
INSTANTIATE_TEST_SUITE_P(
    WhiteSpace, NumberFromTextTable,
    testing::Values(ReadCase{"  \t\n 42", 42}, ReadCase{"\r42", 42}, ReadCase{"4\t2", 42},
                    ReadCase{"4\n2", 42}, ReadCase{"4\r2", 42}, ReadCase{"1 . 5", 1.5},
                    ReadCase{"- \t1", -1}, ReadCase{"1 E 2", 100}, ReadCase{"1E - 2", 0.01},
                    ReadCase{"1E2 5", 1e25}, ReadCase{"  1  2  3  ", 123}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// The first byte that does not fit ends the number.
INSTANTIATE_TEST_SUITE_P(Ends, NumberFromTextTable,
                         testing::Values(ReadCase{std::string("1\0002", 3), 1},
                                         ReadCase{"1\2002", 1}, ReadCase{"1\3772", 1},
                                         ReadCase{"12;3", 12}, ReadCase{"5F", 5},
                                         ReadCase{"1\v2", 1}, ReadCase{"1\f2", 1}),
                         [](const auto& info) {
                           return test::CaseName(info.index, info.param.text);
                         });

// "&H" is hexadecimal, "&O" and a bare "&" octal; nothing is skipped inside, and a result with
// its upper 16 bits clear reads as a signed 16-bit number unless a "&" follows.
INSTANTIATE_TEST_SUITE_P(
    BasedForms, NumberFromTextTable,
    testing::Values(ReadCase{"&O17", 15}, ReadCase{"&17", 15}, ReadCase{"&o17", 15},
                    ReadCase{"&h1f", 31}, ReadCase{"&HfF", 255}, ReadCase{"&HFFFF", -1},
                    ReadCase{"&HFFFF&", 65535}, ReadCase{"&H7FFF", 32767},
                    ReadCase{"&H8000", -32768}, ReadCase{"&H8000&", 32768},
                    ReadCase{"&H10000", 65536}, ReadCase{"&HFFFFFFFF", -1},
                    ReadCase{"&HFFFFFFFF&", -1}, ReadCase{"&H80000000", -2147483648.0},
                    ReadCase{"&O177777", -1}, ReadCase{"&177777&", 65535}, ReadCase{"&H-1", -1},
                    ReadCase{"&H+1F", 31}, ReadCase{"&-17", -15}, ReadCase{"&H-1&", -1},
                    ReadCase{"&H", 0}, ReadCase{"&H-", 0}, ReadCase{"&O", 0}, ReadCase{"&", 0},
                    ReadCase{"&8", 0}, ReadCase{"&178", 15}, ReadCase{"&HG", 0},
                    ReadCase{"&H1G", 1}, ReadCase{"&H 10", 0}, ReadCase{"&H1 0", 1},
                    ReadCase{"&O1 7", 1}, ReadCase{" \t\n&H10", 16},
                    // The "&" must be the first byte after the skipped white space; a CR is
                    // not skipped there, so this is a decimal text in which nothing fits.
                    ReadCase{"\r&H10", 0}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

INSTANTIATE_TEST_SUITE_P(
    Range, NumberFromTextTable,
    testing::Values(ReadCase{"1E308", 1e308},
                    ReadCase{"1.7976931348623157E308", std::numeric_limits<double>::max()},
                    ReadCase{"1E-400", 0}, ReadCase{"-1E-400", 0},
                    ReadCase{"1E-99999999999999999999", 0},
                    ReadCase{"4.9E-324", std::numeric_limits<double>::denorm_min()},
                    ReadCase{"2E-324", 0}, ReadCase{"0E99999", 0}, ReadCase{"1E-310", 1e-310},
                    ReadCase{"-1E-310", -1e-310}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// Type marks never change the value; they raise 13 only when the number does not fit them.
INSTANTIATE_TEST_SUITE_P(
    MarksThatFit, NumberFromTextTable,
    testing::Values(ReadCase{"7%", 7}, ReadCase{"%", 0}, ReadCase{"7 %", 7},
                    ReadCase{"32767%", 32767}, ReadCase{"-32768%", -32768}, ReadCase{"0%", 0},
                    ReadCase{"2147483647&", 2147483647.0}, ReadCase{"-2147483648&", -2147483648.0},
                    ReadCase{"1.5!", 1.5}, ReadCase{"1.5#", 1.5}, ReadCase{"1E300#", 1e300},
                    ReadCase{"1E2!", 100}, ReadCase{"1.2345@", 1.2345}, ReadCase{"-7@", -7},
                    ReadCase{"922337203685477@", 922337203685477.0}, ReadCase{"&", 0},
                    ReadCase{"-%", 0}, ReadCase{".%", 0}, ReadCase{"X%", 0}, ReadCase{"7%%", 7},
                    ReadCase{"7X%", 7}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

struct ErrorCase {
  std::string text;
  int error;
};

// The case as the test list and failure messages show it.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << test::Quoted(c.text); }

class NumberFromTextErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(NumberFromTextErrors, RaisesTheError) {
  EXPECT_EQ(ErrorOf(GetParam().text), GetParam().error) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(TooLarge, NumberFromTextErrors,
                         testing::Values(ErrorCase{"1E400", 6}, ErrorCase{"-1E400", 6},
                                         ErrorCase{"1.8E308", 6}, ErrorCase{"1E99999", 6},
                                         ErrorCase{"1E99999999999999999999", 6},
                                         ErrorCase{"1E400%", 6}, ErrorCase{"1E400#", 6}),
                         [](const auto& info) {
                           return test::CaseName(info.index, info.param.text);
                         });

INSTANTIATE_TEST_SUITE_P(
    MarksThatDoNotFit, NumberFromTextErrors,
    testing::Values(ErrorCase{"1.5%", 13}, ErrorCase{"1.5 %", 13}, ErrorCase{"32768%", 13},
                    ErrorCase{"-32769%", 13}, ErrorCase{"1.%", 13}, ErrorCase{".5%", 13},
                    ErrorCase{"1E0%", 13}, ErrorCase{"1D%", 13}, ErrorCase{"2147483648&", 13},
                    ErrorCase{"-2147483649&", 13}, ErrorCase{"1.0&", 13}, ErrorCase{"1E2&", 13},
                    ErrorCase{"1.23456@", 13}, ErrorCase{"1.00000@", 13}, ErrorCase{"1E2@", 13},
                    ErrorCase{"922337203685478@", 13}, ErrorCase{"100000000000000000000%", 13}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// Whether the reading took a digit: a text that reads as 0 only because no number stands in it
// takes none, whichever form it starts.
TEST(NumberFromTextTest, SaysWhetherADigitWasTaken) {
  for (std::string_view text :
       {"", "   ", "ABC", ".", "-", "+-5", "E5", "%", "&", "&H", "&HG", "&O8", "\r&H10"}) {
    EXPECT_FALSE(ReadNumber(text).took_digit) << '"' << text << '"';
    EXPECT_EQ(ReadNumber(text).value, 0) << '"' << text << '"';
  }
  for (std::string_view text : {"0", "-2", ".5", "0.", "7X", "1 2", "&H0", "&7", "-0"}) {
    EXPECT_TRUE(ReadNumber(text).took_digit) << '"' << text << '"';
    EXPECT_EQ(ReadNumber(text).value, NumberFromText(text)) << '"' << text << '"';
  }
}

TEST(NumberFromTextTest, NoNonZeroDigitGivesPlusZero) {
  for (std::string_view text : {"-0", "- 0", "-0.000", "-.0E5", "-", "-E"}) {
    double number = NumberFromText(text);
    EXPECT_EQ(number, 0) << '"' << text << '"';
    EXPECT_FALSE(std::signbit(number)) << '"' << text << '"';
  }
}

TEST(NumberFromTextTest, NoSingleByteRaisesAndOnlyDigitsCount) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string text(1, static_cast<char>(byte));
    double expected = byte >= '0' && byte <= '9' ? byte - '0' : 0;
    EXPECT_EQ(ErrorOf(text), 0) << "byte " << byte;
    double number = NumberFromText(text);
    EXPECT_EQ(number, expected) << "byte " << byte;
    EXPECT_FALSE(std::signbit(number)) << "byte " << byte;
  }
}

// The digits from the first non-zero one on are cut, not rounded, after the 19th; the dropped
// ones before the point still count for the magnitude.
TEST(NumberFromTextTest, KeepsNineteenDigitsWithoutRounding) {
  // 1000000000000000064 lies half way between two doubles; the ".1" that would tip it up
  // is dropped, so the tie goes to the even one, 1E18.
  EXPECT_EQ(NumberFromText("1000000000000000064.1"), 1e18);
  EXPECT_EQ(NumberFromText("000000001000000000000000064.1"), 1e18);
  EXPECT_EQ(NumberFromText("1000000000000000064999"), 1000000000000000064e3);
  EXPECT_EQ(NumberFromText("12345678901234567890123"), 1234567890123456789e4);
  EXPECT_EQ(NumberFromText(".000001000000000000000064999"), 1000000000000000064e-24);
  EXPECT_EQ(NumberFromText("1000000000000000064.1E-18"), 1000000000000000064e-18);
}

// Only the first 128 bytes after the leading white space are read.
TEST(NumberFromTextTest, ReadsAtMost128Bytes) {
  EXPECT_EQ(NumberFromText(std::string(300, ' ') + "5"), 5);
  EXPECT_EQ(NumberFromText(std::string(300, '\t') + "&H10"), 16);
  EXPECT_EQ(NumberFromText("1" + std::string(126, ' ') + "2"), 12);
  EXPECT_EQ(NumberFromText("1" + std::string(127, ' ') + "2"), 1);
  EXPECT_EQ(NumberFromText("  1" + std::string(127, ' ') + "2"), 1);
  EXPECT_EQ(NumberFromText(std::string(128, '1') + "1"), NumberFromText(std::string(128, '1')));
  EXPECT_EQ(NumberFromText(std::string(128, '1')), 1111111111111111111e109);
  EXPECT_EQ(ErrorOf("1.5" + std::string(124, ' ') + "%"), 13);
  EXPECT_EQ(ErrorOf("1.5" + std::string(125, ' ') + "%"), 0);
  EXPECT_EQ(NumberFromText("1" + std::string(126, ' ') + "E2"), 1);
  EXPECT_EQ(NumberFromText("1" + std::string(125, ' ') + "E2"), 100);
}

}  // namespace
}  // namespace vestralo
