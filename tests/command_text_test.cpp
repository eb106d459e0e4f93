/*
 * Checks, by tables of literal strings, the three steps that take a command line apart: sorting
 * the words into host options and a tail, turning a tail into upper-case command text, and cutting
 * one switch's value out of such text. Each table calls its function directly and feeds no result
 * to the next, so a failure points at one step alone. A further input needs only another entry in
 * its table.
 */
#include "run/command_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/host_options.h"
#include "support/case_name.h"

namespace vestralo {
namespace {

struct CommandCase {
  std::string tail;
  std::string text;
};

// The case as the test list and failure messages show it.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << test::Quoted(c.tail); }

class CommandTextTable : public testing::TestWithParam<CommandCase> {};

// The text starts after the blanks at the front and runs to the first carriage return or zero
// byte, with a-z raised to A-Z. For "  x\r  y" that leaves "X"; blanks inside or at the end stay,
// as in "/F=A.FAX  /D=1 ".
TEST_P(CommandTextTable, MakesTheCommandText) {
  EXPECT_EQ(CommandText(GetParam().tail), GetParam().text) << '"' << GetParam().tail << '"';
}

// The case with a zero byte gives its length, 5, because a string built from the bare literal
// would end after "ab" and never hold that byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandTextTable,
    testing::Values(CommandCase{"", ""}, CommandCase{"   ", ""},
                    CommandCase{"/f=a.fax", "/F=A.FAX"}, CommandCase{"  /d=3", "/D=3"},
                    // Only blanks are dropped at the front; tabs and line feeds stay.
                    CommandCase{"\t/h", "\t/H"}, CommandCase{" \t x", "\t X"},
                    CommandCase{"\nx", "\nX"}, CommandCase{"/F=A.FAX  /D=1 ", "/F=A.FAX  /D=1 "},
                    CommandCase{"a\rb", "A"}, CommandCase{"\rabc", ""},
                    CommandCase{"  x\r  y", "X"}, CommandCase{std::string("ab\0cd", 5), "AB"},
                    CommandCase{"az AZ @[`{", "AZ AZ @[`{"},
                    CommandCase{"\x82\xe1\x80\xffz", "\x82\xe1\x80\xffZ"},
                    CommandCase{"caf\xc3\xa9.fax", "CAF\xc3\xa9.FAX"}),
    [](const auto& info) { return test::CaseName(info.index, info.param.tail); });

struct SwitchCase {
  std::string text;
  std::string name;
  // No value means that the switch is not in the text, while an empty string means that it is
  // there with nothing after it: "/F" gives none for "/F=", but "/F=" gives "".
  std::optional<std::string> value;
};

// The case as the test list and failure messages show it.
void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << test::Quoted(c.text) << " " << c.name;
}

class SwitchValueTable : public testing::TestWithParam<SwitchCase> {};

// The value starts right after the first place where the name occurs, even inside a word, and runs
// to the next blank or the end. A slash does not stop it: "/F=A.FAX/D=1" gives "A.FAX/D=1" for
// "/F=" and "1" for "/D=".
TEST_P(SwitchValueTable, CutsTheValue) {
  const SwitchCase& c = GetParam();
  EXPECT_EQ(SwitchValue(c.text, c.name), c.value) << '"' << c.text << "\" " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SwitchValueTable,
    testing::Values(
        SwitchCase{"/F=A.FAX", "/F=", "A.FAX"}, SwitchCase{"/F=A.FAX/D=1", "/F=", "A.FAX/D=1"},
        SwitchCase{"/F=A.FAX/D=1", "/D=", "1"}, SwitchCase{"/F=A.FAX /D=3", "/F=", "A.FAX"},
        SwitchCase{"/F=A.FAX /D=3", "/D=", "3"}, SwitchCase{"/F=", "/F=", ""},
        SwitchCase{"/F= /D=1", "/F=", ""}, SwitchCase{"/D=", "/D=", ""},
        SwitchCase{"/F=A.FAX", "/D=", std::nullopt}, SwitchCase{"", "/F=", std::nullopt},
        SwitchCase{"/F", "/F=", std::nullopt}, SwitchCase{"/F=A /F=B", "/F=", "A"},
        SwitchCase{"/D=1/D=2", "/D=", "1/D=2"}, SwitchCase{"/F=A\tB C", "/F=", "A\tB"},
        SwitchCase{"/F=A\nB", "/F=", "A\nB"}, SwitchCase{"X/F=Y/F=Z", "/F=", "Y/F=Z"},
        SwitchCase{"/F/F=A", "/F=", "A"}, SwitchCase{"/D=-2", "/D=", "-2"},
        SwitchCase{"/F=/D=1", "/F=", "/D=1"}, SwitchCase{"/F=/D=1", "/D=", "1"}),
    [](const auto& info) {
      return test::CaseName(info.index, info.param.text + " " + info.param.name);
    });

// Puts a blank after every word, the last included, so "-n" gives "-n ". That suits test names and
// messages only; the expected tails are written out, since they have no such blank at the end.
std::string Joined(const std::vector<std::string_view>& words) {
  std::string joined;
  for (std::string_view word : words) joined += std::string(word) + " ";
  return joined;
}

struct HostCase {
  // The views point into string literals, which outlive the tests; a view of a temporary string
  // would dangle once the table is built.
  std::vector<std::string_view> words;
  bool help;
  bool version;
  bool dry_run;
  bool verify;
  std::string unknown;  // the word named in the error, or empty when there is none
  std::string tail;
};

// The case as the test list and failure messages show it.
void PrintTo(const HostCase& c, std::ostream* out) { *out << test::Quoted(Joined(c.words)); }

class HostOptionsTable : public testing::TestWithParam<HostCase> {};

// The first unknown word is the one reported, yet reading goes on: "-x", "-y", "-n" names "-x" and
// still sets the dry run. The first "--" is dropped and ends the options, so "-n", "--", "--", "x"
// leaves "-- x".
TEST_P(HostOptionsTable, TakesTheOptionsWhereverTheyStand) {
  const HostCase& c = GetParam();
  HostOptions options = ReadHostOptions(c.words);
  EXPECT_EQ(options.help, c.help);
  EXPECT_EQ(options.version, c.version);
  EXPECT_EQ(options.run.dry_run, c.dry_run);
  EXPECT_EQ(options.run.verify, c.verify);
  EXPECT_EQ(options.error,
            c.unknown.empty() ? "" : "unknown option '" + c.unknown + "' (see vestralo --help)");
  EXPECT_EQ(options.tail, c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Words, HostOptionsTable,
    testing::Values(
        HostCase{{}, false, false, false, false, "", ""},
        HostCase{{"-h"}, true, false, false, false, "", ""},
        HostCase{{"--help"}, true, false, false, false, "", ""},
        HostCase{{"-?"}, true, false, false, false, "", ""},
        HostCase{{"--version"}, false, true, false, false, "", ""},
        HostCase{{"-n"}, false, false, true, false, "", ""},
        HostCase{{"--dry-run"}, false, false, true, false, "", ""},
        HostCase{{"--verify"}, false, false, false, true, "", ""},
        HostCase{
            {"-n", "--verify", "/F=A.FAX", "/D=3"}, false, false, true, true, "", "/F=A.FAX /D=3"},
        // Every word is read, so an unknown one after a good one still counts.
        HostCase{{"-h", "-x"}, true, false, false, false, "-x", ""},
        HostCase{{"-x", "-y", "-n"}, false, false, true, false, "-x", ""},
        HostCase{{"-"}, false, false, false, false, "-", ""},
        HostCase{{"-H"}, false, false, false, false, "-H", ""},
        HostCase{{"--help=1"}, false, false, false, false, "--help=1", ""},
        HostCase{{"--", "-h"}, false, false, false, false, "", "-h"},
        HostCase{{"-n", "--", "--", "x"}, false, false, true, false, "", "-- x"},
        HostCase{{"--"}, false, false, false, false, "", ""},
        HostCase{{"/D=-2"}, false, false, false, false, "", "/D=-2"},
        // Options count after the switches too, and "--" keeps the rest as command text.
        HostCase{{"/F=A.FAX", "-n", "-x"}, false, false, true, false, "-x", "/F=A.FAX"},
        HostCase{{"/F=*.FAX", "-n", "--verify"}, false, false, true, true, "", "/F=*.FAX"},
        HostCase{{"/F=A", "--", "-n", "/D=1"}, false, false, false, false, "", "/F=A -n /D=1"},
        HostCase{{"/h", "--help"}, true, false, false, false, "", "/h"},
        HostCase{{"a", "-n", "b\tc", "d"}, false, false, true, false, "", "a b\tc d"},
        HostCase{{"", "/F=A"}, false, false, false, false, "", " /F=A"}),
    [](const auto& info) { return test::CaseName(info.index, Joined(info.param.words)); });

}  // namespace
}  // namespace vestralo
