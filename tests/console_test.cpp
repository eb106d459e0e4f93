// When held report output goes out: at the first clock reading a tenth of a second after the
// held output began, and the clock is read at each line end and after every 64 bytes held, so a
// line of progress dots costs few readings and still reaches a watcher.
#include "run/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_platform.h"

namespace vestralo::test {
namespace {

class ClockPlatform : public PosixPlatform {
 public:
  std::int64_t now = 0;
  int readings = 0;
  std::vector<std::string> writes;

  bool StdoutIsTerminal() override { return false; }
  std::int64_t MonotonicMillis() override {
    ++readings;
    return now;
  }
  int WriteStdout(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return 0;
  }
};

TEST(Console, HeldOutputGoesOutAtTheFirstReadingATenthOfASecondOn) {
  ClockPlatform platform;
  {
    Console console(platform);
    console.PrintText(" Checking A.FAX", Ending::LineEnd);
    platform.now = 150;
    for (int i = 0; i < 10; ++i) console.PrintText(".", Ending::SameLine);
    // Ten dots are fewer than 64 bytes and no line end: the clock was not read for them.
    EXPECT_EQ(platform.readings, 2);
    EXPECT_TRUE(platform.writes.empty());
    console.PrintText(" Not a 2-D coded Fax", Ending::LineEnd);
    EXPECT_EQ(platform.writes,
              std::vector<std::string>{" Checking A.FAX\r\n.......... Not a 2-D coded Fax\r\n"});

    // Within a tenth of a second a line end keeps the output held.
    platform.writes.clear();
    platform.now = 1000;
    console.PrintText(" Checking B.FAX", Ending::LineEnd);
    platform.now = 1099;
    console.PrintText("", Ending::LineEnd);
    EXPECT_TRUE(platform.writes.empty());

    // A line that does not end still goes out, once 64 more bytes are held.
    platform.now = 1100;
    std::string held = " Checking B.FAX\r\n\r\n";
    for (std::size_t i = 0; held.size() < 19 + 64; ++i) {
      EXPECT_TRUE(platform.writes.empty()) << i << " dots";
      console.PrintText(".", Ending::SameLine);
      held += ".";
    }
    EXPECT_EQ(platform.writes, std::vector<std::string>{held});
    platform.writes.clear();
    console.PrintText(".", Ending::SameLine);
  }
  // What is still held goes out when the console goes.
  EXPECT_EQ(platform.writes, std::vector<std::string>{"."});
}

}  // namespace
}  // namespace vestralo::test
