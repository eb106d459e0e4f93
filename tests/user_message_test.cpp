// How a line on standard error shows the texts it names: no host name, journal text or typed
// byte can reach a terminal as a control, and a readable name stays readable.
#include "run/user_message.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace vestralo::test {
namespace {

struct ShownCase {
  std::string text;
  TextOrigin origin;
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << Quoted(c.text); }

class ShownTextTable : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTable, ShowsTheText) {
  EXPECT_EQ(ShownText(GetParam().text, GetParam().origin), GetParam().shown)
      << '"' << GetParam().text << '"';
}

constexpr TextOrigin kTyped = TextOrigin::Typed;
constexpr TextOrigin kOutside = TextOrigin::Outside;

const std::string k255(255, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rules, ShownTextTable,
    testing::Values(
        ShownCase{"", kOutside, ""}, ShownCase{"/srv/fax/A.FAX", kOutside, "/srv/fax/A.FAX"},
        // Valid UTF-8 stays readable: Cyrillic, CJK, box drawing, a character of four bytes.
        ShownCase{"/srv/\xD0\x96\xD1\x83\xD1\x80/\xE6\x97\xA5\xE2\x94\x80\xF0\x9F\x93\xA0",
                  kOutside,
                  "/srv/\xD0\x96\xD1\x83\xD1\x80/\xE6\x97\xA5\xE2\x94\x80\xF0\x9F\x93\xA0"},
        // Bytes below 20h and 7Fh.
        ShownCase{"a\x1B[2Jb\tc\x7F\n", kOutside, "a\\x1B[2Jb\\x09c\\x7F\\x0A"},
        // A lone CSI byte, and the C1 controls in their UTF-8 form: both bytes.
        ShownCase{"\x9B"
                  "31m.FAX",
                  kOutside, "\\x9B31m.FAX"},
        ShownCase{"d\xC2\x9D"
                  "0;title\xC2\x9C",
                  kOutside, "d\\xC2\\x9D0;title\\xC2\\x9C"},
        ShownCase{"\xC2\x80\xC2\x9F\xC2\xA0", kOutside, "\\xC2\\x80\\xC2\\x9F\xC2\xA0"},
        // Each byte of an invalid sequence: a lead without its continuation, a continuation
        // alone, an overlong form, a surrogate half, beyond U+10FFFF, a cut-off sequence.
        ShownCase{"\xD0x\x80", kOutside, "\\xD0x\\x80"},
        ShownCase{"\xC0\xAF\xE0\x80\xAF", kOutside, "\\xC0\\xAF\\xE0\\x80\\xAF"},
        ShownCase{"\xED\xA0\x80", kOutside, "\\xED\\xA0\\x80"},
        ShownCase{"\xF4\x90\x80\x80\xFF", kOutside, "\\xF4\\x90\\x80\\x80\\xFF"},
        ShownCase{"a\xE6\x97", kOutside, "a\\xE6\\x97"},
        // Typed text shows as the report does: each byte its code page 437 character.
        ShownCase{"\x81\xE1.FAX", kTyped, "\xC3\xBC\xC3\x9F.FAX"},
        ShownCase{"A\tB\x1B\x7F\x9B", kTyped,
                  "A\xE2\x97\x8B"
                  "B\xE2\x86\x90\xE2\x8C\x82\xC2\xA2"},
        // Longer than 255 bytes: cut there, and "..." after it.
        ShownCase{k255, kOutside, k255}, ShownCase{k255 + "b", kOutside, k255 + "..."},
        ShownCase{k255 + "\x1B", kOutside, k255 + "..."},
        ShownCase{k255 + "b", kTyped, k255 + "..."},
        ShownCase{std::string(300, '\x81'), kTyped,
                  [] {
                    std::string shown;
                    for (int i = 0; i < 255; ++i) shown += "\xC3\xBC";
                    return shown + "...";
                  }()},
        // A character that would straddle the cut goes with what is cut off; escaped bytes
        // count as the bytes they stand for.
        ShownCase{std::string(254, 'a') + "\xD0\x96", kOutside, std::string(254, 'a') + "..."},
        ShownCase{std::string(254, 'a') + "\xC2\x9B", kOutside, std::string(254, 'a') + "..."},
        ShownCase{std::string(254, 'a') + "\x9B\x9B", kOutside,
                  std::string(254, 'a') + "\\x9B..."}),
    [](const auto& info) { return CaseName(info.index, info.param.text); });

// Where the host reads the report's bytes in a code page of its own, typed bytes from 80h up show
// as its characters, and a character of that table is shown as safely as outside text.
TEST(ShownText, TypedTextTakesTheHostsCharactersFrom80hUp) {
  std::vector<std::string> high(0x80, "?");
  high[0x06] = "\xD0\x96";  // Cyrillic Zhe, as code page 866 has it at 86h
  high[0x07] = "\x1B";       // a table that held a control
  EXPECT_EQ(ShownText("\x86*.\x87\x01", kTyped, high), "\xD0\x96*.\\x1B\xE2\x98\xBA");
  EXPECT_EQ(ShownText("\x86", kOutside, high), "\\x86");
  EXPECT_EQ(ShownText(std::string(300, '\x86'), kTyped, high).size(), 255 * 2 + 3);
}

TEST(UserMessage, ShowsThePathAsOutsideTextAndKeepsControlsOutOfTheWords) {
  EXPECT_EQ(UserMessage({}, "unknown option '-x'"), "vestralo: unknown option '-x'\n");
  EXPECT_EQ(UserMessage("/srv/\x9B"
                        "c",
                        "Permission denied (error 70)"),
            "vestralo: /srv/\\x9Bc: Permission denied (error 70)\n");
  EXPECT_EQ(UserMessage(k255 + "b", "gone"), "vestralo: " + k255 + "...: gone\n");
  // The words are the caller's, never cut; a control byte left in them is shown in hex.
  std::string long_words(400, 'w');
  EXPECT_EQ(UserMessage({}, long_words + "\x1B\xC2\x9D"),
            "vestralo: " + long_words + "\\x1B\\xC2\\x9D\n");
}

}  // namespace
}  // namespace vestralo::test
