// Bytes made valid UTF-8 for text that scripts read: each byte that does not begin a whole,
// shortest-form sequence becomes U+FFFD.
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vestralo {
namespace {

TEST(Utf8, EachInvalidByteBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x93\xA0", "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x93\xA0"},
      {"\x81\xE9t\xE9", r + r + "t" + r},   // code page bytes
      {"\xC0\x80", r + r},                  // an overlong NUL
      {"\xE0\x80\xAF", r + r + r},          // an overlong "/"
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xE2\x82"
       "A",
       r + r + "A"},                                // cut short by another character
      {"ab\xE2\x82", "ab" + r + r},                 // cut short by the end
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},  // a five-byte form
  };
  for (const Case& c : cases) {
    bool valid = false;
    EXPECT_EQ(ValidUtf8(c.bytes, valid), c.text) << c.bytes;
    EXPECT_EQ(valid, c.bytes == c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace vestralo
