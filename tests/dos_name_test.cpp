/*
 * Checks how file names are judged and matched in the 8.3 form: which names fit it, how letters
 * are raised to upper case, and which names a pattern with "*" and "?" takes. Plain lists serve
 * the first two, parameterized tables the refused bytes and the patterns. The pattern tables share
 * one test body and differ only in their cases, so a change to the matching shows in the group
 * whose rule it breaks.
 */
#include "files/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "support/case_name.h"

namespace vestralo {
namespace {

// A name is one to eight bytes, then optionally a dot and one to three more, with letters in
// either case. Bytes from 80h up count as ordinary ones, so "\x82\xe1.\x80\xff" has two bytes in
// each field.
TEST(IsShortNameTest, AcceptsEightThreeNames) {
  for (std::string_view name :
       {"A", "X.FAX", "ABCDEFGH.FAX", "ABCDEFGH", "A.B", "A.BC", "x.fax", "Mixed.Fa",
        "12345678.123", "!#$%&'()", "-_@.{}~", "^`.'", "\x82\xe1.\x80\xff"}) {
    EXPECT_TRUE(IsShortName(name)) << '"' << name << '"';
  }
}

// The entries break the limits of the form: an empty field ("A.", ".FAX"), a ninth or a fourth
// byte, a second dot, or a byte from 20h down.
TEST(IsShortNameTest, RefusesOtherNames) {
  for (std::string_view name :
       {"", ".", "..", ".FAX", ".hidden", "A.", "ABCDEFGHI", "ABCDEFGHI.FAX", "A.FAXX", "A.B.C",
        "A..B", "A B.FAX", "A.F X", " A", "A ", "A\tB", "A\x01", "\x1f.FAX"}) {
    EXPECT_FALSE(IsShortName(name)) << '"' << name << '"';
  }
}

class RefusedNameByte : public testing::TestWithParam<char> {};

// The byte is tried in each field with lengths well within the limits, three before the dot and
// two after it, so only the byte itself can be the ground for refusal.
TEST_P(RefusedNameByte, IsInNeitherField) {
  std::string byte(1, GetParam());
  EXPECT_FALSE(IsShortName("A" + byte + "B")) << byte;
  EXPECT_FALSE(IsShortName("AB.F" + byte)) << byte;
}

INSTANTIATE_TEST_SUITE_P(DosRefused, RefusedNameByte,
                         testing::Values('"', '*', '+', ',', '/', ':', ';', '<', '=', '>', '?', '[',
                                         '\\', ']', '|', ' '),
                         [](const auto& info) {
                           return test::CaseName(info.index, std::string(1, info.param));
                         });

// "@", "[", "`" and "{" are the neighbours of A-Z and a-z, so a range check that is off by one at
// either end shows here.
TEST(ToUpperAsciiTest, UpperCasesOnlyAToZ) {
  EXPECT_EQ(ToUpperAscii("abc.fax"), "ABC.FAX");
  EXPECT_EQ(ToUpperAscii("MiXeD.Fa"), "MIXED.FA");
  EXPECT_EQ(ToUpperAscii("z@[`{\x82\xe1"), "Z@[`{\x82\xe1");
  EXPECT_EQ(ToUpperAscii(""), "");
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// The case as the test list and failure messages show it.
void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << test::Quoted(c.pattern) << " " << test::Quoted(c.name);
}

class NamePatternTable : public testing::TestWithParam<MatchCase> {};

TEST_P(NamePatternTable, MatchesLikeTheFindService) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(NamePattern(c.pattern).Matches(c.name), c.matches)
      << '"' << c.pattern << "\" against \"" << c.name << '"';
}

// A pattern without a dot has a blank extension: "*" takes "A" but not "A.FAX", while "*.*" takes
// both because its three "?" also match blanks.
INSTANTIATE_TEST_SUITE_P(
    Stars, NamePatternTable,
    testing::Values(MatchCase{"*.FAX", "A.FAX", true}, MatchCase{"*.FAX", "ABCDEFGH.FAX", true},
                    MatchCase{"*.FAX", "A", false}, MatchCase{"*.FAX", "A.FA", false},
                    MatchCase{"*.FAX", "FAX", false}, MatchCase{"*", "A", true},
                    MatchCase{"*", "ABCDEFGH", true}, MatchCase{"*", "A.FAX", false},
                    MatchCase{"*.*", "A", true}, MatchCase{"*.*", "A.FAX", true},
                    MatchCase{"*.*", "ABCDEFGH.IJK", true}, MatchCase{"*.", "A", true},
                    MatchCase{"*.", "A.B", false}, MatchCase{"A*.FAX", "A.FAX", true},
                    MatchCase{"A*.FAX", "AB.FAX", true}, MatchCase{"A*.FAX", "B.FAX", false},
                    // A "*" makes the rest of its field "?": what follows it counts for
                    // nothing.
                    MatchCase{"*B.FAX", "A.FAX", true}, MatchCase{"A*Z.FAX", "AB.FAX", true},
                    MatchCase{"X.*", "X", true}, MatchCase{"X.*", "X.FAX", true},
                    MatchCase{"X.*", "XY.FAX", false}, MatchCase{"X.F*", "X.FAX", true},
                    MatchCase{"X.F*", "X.F", true}, MatchCase{"X.F*", "X.GAX", false}),
    [](const auto& info) {
      return test::CaseName(info.index, std::string(info.param.pattern) + " " + info.param.name);
    });

// "?" stands for any byte of its place, the padding blank included.
INSTANTIATE_TEST_SUITE_P(
    QuestionMarks, NamePatternTable,
    testing::Values(MatchCase{"A?.FAX", "A.FAX", true}, MatchCase{"A?.FAX", "AB.FAX", true},
                    MatchCase{"A?.FAX", "ABC.FAX", false}, MatchCase{"?.FAX", "A.FAX", true},
                    MatchCase{"?.FAX", "AB.FAX", false}, MatchCase{"????????", "A", true},
                    MatchCase{"????????", "A.B", false}, MatchCase{"A.?", "A", true},
                    MatchCase{"A.?", "A.F", true}, MatchCase{"A.?", "A.FA", false},
                    MatchCase{"A.???", "A.FAX", true}, MatchCase{"?B", "AB", true},
                    MatchCase{"?B", "B", false}),
    [](const auto& info) {
      return test::CaseName(info.index, std::string(info.param.pattern) + " " + info.param.name);
    });

// A shorter extension is no prefix match: the third place of "IJ" is a blank, which is not the "K"
// of "IJK".
INSTANTIATE_TEST_SUITE_P(
    Exact, NamePatternTable,
    testing::Values(MatchCase{"A.FAX", "A.FAX", true}, MatchCase{"A.FAX", "B.FAX", false},
                    MatchCase{"A.FAX", "A", false}, MatchCase{"A", "A.FAX", false},
                    MatchCase{"ABCDEFGH.IJ", "ABCDEFGH.IJ", true},
                    MatchCase{"ABCDEFGH.IJ", "ABCDEFGH", false},
                    MatchCase{"ABCDEFGH.IJ", "ABCDEFGH.IJK", false},
                    MatchCase{"\x82.FAX", "\x82.FAX", true},
                    MatchCase{"\x82.FAX", "\x83.FAX", false}),
    [](const auto& info) {
      return test::CaseName(info.index, std::string(info.param.pattern) + " " + info.param.name);
    });

// Letters match without regard to case, on either side.
INSTANTIATE_TEST_SUITE_P(
    Case, NamePatternTable,
    testing::Values(MatchCase{"*.fax", "A.FAX", true}, MatchCase{"*.FAX", "a.fax", true},
                    MatchCase{"x.Fax", "X.fAX", true}, MatchCase{"a?.fax", "AB.FAX", true},
                    // Only a-z: bytes from 80h up have no case here.
                    MatchCase{"\x82.FAX", "\x90.FAX", false}),
    [](const auto& info) {
      return test::CaseName(info.index, std::string(info.param.pattern) + " " + info.param.name);
    });

}  // namespace
}  // namespace vestralo
