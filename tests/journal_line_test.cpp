// The journal's line form: every entry comes back from its line, a line cut anywhere or with any
// byte changed is refused, only the one form that is written reads, and the lines this version
// writes stay readable by later ones.
#include "fax/journal_line.h"

#include <gtest/gtest.h>

#include <variant>

#include "support/journal_files.h"

namespace vestralo::test {
namespace {

// Starts at 1 because a path holds no NUL byte, and the escaped form "%00" is refused further
// down. Callers put "/" in front to make a path of it.
std::string EveryByte() {
  std::string bytes;
  for (int byte = 1; byte < 256; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// The line without its newline.
std::string Text(const JournalLine& line) {
  // LineOf ends its line with a newline, while ParseJournalLine takes the text without one, so the
  // last character is dropped here.
  std::string text = LineOf(line);
  return text.substr(0, text.size() - 1);
}

TEST(JournalLine, EveryLineComesBackAndEveryCutOrChangedOneIsRefused) {
  // The values sit at the edges of their fields: the largest 64-bit inode, times before 1970, the
  // largest nanoseconds, and the smallest 64-bit second, written as a subtraction because its
  // digits alone do not fit a signed literal.
  const JournalLine lines[] = {
      MakeEntry("/fax/A.FAX", 65024, 131, 3, {981173106, 123456789},
                {{13, 0, 4}, {15, 0, 2}, {16, 0, 0}}),
      MakeEntry("/a b/\n\t%25%/\\x", 0, 18446744073709551615u, 0, {-4, 999999999}, {{15, 0xFF, 2}}),
      MakeEntry("/" + EveryByte(), 1, 2, 9223372036854775807, {0, 0},
                {{2147483647, 0xAB, 0xCD}, {1, 0, 0}}),
      AfterWrites{65024, 131, {1766620800, 5}},
      AfterWrites{0, 0, {-9223372036854775807 - 1, 0}},
      UndoStarted{2, {1766620800, 5}},
      UndoWrote{18446744073709551615u, {-1, 999999999}},
  };
  for (const JournalLine& line : lines) {
    std::string text = Text(line);
    // A blank is allowed here since it parts the fields; control characters and bytes from 0x7F up
    // may not appear raw, whatever the path holds.
    for (char byte : text) EXPECT_TRUE(byte >= ' ' && byte < 0x7F) << text;
    std::optional<JournalLine> read = ParseJournalLine(text);
    ASSERT_TRUE(read) << text;
    EXPECT_TRUE(*read == line) << text;
    // Runs from the empty text to the line lacking only its last character; the whole line is left
    // out, as that one must read.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
      EXPECT_FALSE(ParseJournalLine(text.substr(0, cut))) << cut << " of " << text;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
      std::string changed = text;
      // Flipping the lowest bit always gives a different character, '0' to '1' for example, so no
      // round tests the unchanged line by accident.
      changed[at] = static_cast<char>(changed[at] ^ 0x01);
      EXPECT_FALSE(ParseJournalLine(changed)) << at << " of " << text;
    }
  }
}

// Texts that are near a written line but not one. Each carries a check sum that matches, so
// only the form refuses it.
TEST(JournalLine, OnlyTheWrittenFormReads) {
  const std::string good = Text(MakeEntry("/F", 1, 2, 20, {3, 4}, {{13, 0x30, 4}}));
  // If this line did not read, every refusal below would pass without showing anything.
  ASSERT_TRUE(ParseJournalLine(good));
  struct Case {
    std::string what;
    std::string from;
    std::string to;
  };
  // Each case swaps one piece of the good line, so "dev=1 " becomes "dev=01 ": the same number in
  // a form that is never written.
  const Case cases[] = {
      {"a leading zero", "dev=1 ", "dev=01 "},
      {"a plus sign", "size=20 ", "size=+20 "},
      {"a negative size", "size=20 ", "size=-20 "},
      {"minus zero seconds", "mtime=3.", "mtime=-0."},
      {"eight digits of nanoseconds", ".000000004 ", ".00000004 "},
      {"ten digits of nanoseconds", ".000000004 ", ".0000000040 "},
      {"a lower-case byte", ":30>04", ":30>0a"},
      {"position 0", "bytes=13:", "bytes=0:"},
      {"four positions", "13:30>04 ", "13:30>04,15:00>02,16:00>00,14:00>00 "},
      {"no position", "bytes=13:30>04 ", "bytes= "},
      {"no path", "path=/F", "path="},
      {"a byte escaped that needs none", "path=/F", "path=/%46"},
      {"a lower-case escape", "path=/F", "path=/%e9"},
      {"a NUL escaped", "path=/F", "path=/%00"},
      {"a cut escape", "path=/F", "path=/F%4"},
      {"two blanks", " ino=", "  ino="},
      {"another word", "adopt ", "adapt "},
  };
  for (const Case& c : cases) {
    // Cuts off the old check sum, so that WithCheckSum can put one that matches the altered body
    // in its place.
    std::string body = good.substr(0, good.rfind(" crc="));
    std::size_t at = body.find(c.from);
    // A piece that no longer occurs in the line fails here by name; replace would throw on npos.
    ASSERT_NE(at, std::string::npos) << c.what;
    body.replace(at, c.from.size(), c.to);
    std::string line = WithCheckSum(body);
    EXPECT_FALSE(ParseJournalLine(line)) << c.what << ": " << line;
  }
  EXPECT_FALSE(ParseJournalLine(good + " "));
  // The last eight characters are the check sum's digits, and 'z' is not a hexadecimal one.
  EXPECT_FALSE(ParseJournalLine(good.substr(0, good.size() - 8) + "0000000z"));
}

TEST(JournalLine, EveryPathComesBackEscaped) {
  for (const std::string& path :
       {std::string("/fax/A.FAX"), std::string("/a b/\n\t%25%/\\x"), "/" + EveryByte()}) {
    std::string escaped = EscapePath(path);
    // Stricter than for a whole line: a raw blank inside a path would look like the end of its
    // field.
    for (char byte : escaped) EXPECT_TRUE(byte > ' ' && byte < 0x7F) << escaped;
    EXPECT_EQ(UnescapePath(escaped), path);
  }
  // A path has one escaped form only: "%41" is refused because 'A' stands plain, as does the slash
  // that "%2f" would give.
  for (const char* text : {"%4", "%zz", "a b", "%00", "%41", "%2f"}) {
    EXPECT_FALSE(UnescapePath(text)) << text;
  }
}

// Lines as this version writes them, committed: a later version that reads them otherwise (a
// changed check sum among them) would lose every journal written before it.
TEST(JournalLine, TheLinesOfThisVersionStayReadable) {
  // Spelled out rather than built with LineOf: a change made alike to writer and reader would
  // still pass the round trips above, but not these texts.
  const std::string adopt =
      "adopt dev=65024 ino=131 size=3 mtime=981173106.123456789 "
      "bytes=13:00>04,15:00>02,16:00>00 path=/home/fax/in%20box/A.FAX crc=7B725B9C";
  const std::string after = "after dev=65024 ino=131 mtime=1766620800.000000005 crc=4E46EEA9";
  const JournalLine adopt_line =
      MakeEntry("/home/fax/in box/A.FAX", 65024, 131, 3, {981173106, 123456789},
                {{13, 0, 4}, {15, 0, 2}, {16, 0, 0}});
  const JournalLine after_line = AfterWrites{65024, 131, {1766620800, 5}};
  const std::string undo = "undo line=2 mtime=1766620800.000000005 crc=366A99DF";
  const std::string undone = "undone line=2 mtime=1766620900.000000000 crc=4DB9C73F";
  EXPECT_EQ(kJournalHeader, "vestralo-journal 3\n");
  // The undo lines are wrapped in JournalLine because the pairs in a braced list must all have the
  // same type.
  for (const auto& [text, line] : {std::pair{adopt, adopt_line}, std::pair{after, after_line},
                                   std::pair{undo, JournalLine(UndoStarted{2, {1766620800, 5}})},
                                   std::pair{undone, JournalLine(UndoWrote{2, {1766620900, 0}})}}) {
    std::optional<JournalLine> read = ParseJournalLine(text);
    ASSERT_TRUE(read) << text;
    EXPECT_TRUE(*read == line) << text;
    // Checks the other direction too, so the writer must still produce these exact characters.
    EXPECT_EQ(LineOf(line), text + "\n");
  }
}

}  // namespace
}  // namespace vestralo::test
