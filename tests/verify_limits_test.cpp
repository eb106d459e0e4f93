// "--verify" at its limits: the image data that confirms a file ends in the last sampled byte or
// one byte either side of it, and lines of the widest page width.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fax_files.h"
#include "support/program_run.h"
#include "support/t4_support.h"

namespace vestralo::test {
namespace {

// Eight good MR lines of the width, the first one-dimensional and the others coded against it
// (or, with `two_d` false, all one-dimensional), ending with an end-of-line code in the last
// bits of its last byte: the eighth line counts only once that byte is in the sample.
std::string MrLines(int width, const Changes& row, bool two_d) {
  BitWriter writer;
  for (int i = 0; i < 8; ++i) {
    writer.Eol();
    if (i > 0 && two_d) {
      writer.Put("0");
      writer.SameAsReference(row);
    } else {
      writer.Put("1");
      writer.OneDimensionalLine(row, width);
    }
  }
  writer.AlignEol();
  writer.Eol();
  std::vector<std::uint8_t> bytes = writer.Bytes(t4::BitOrder::MsbFirst);
  return {bytes.begin(), bytes.end()};
}

// 0x55 holds no run of eleven 0 bits and is no zero byte.
std::string Filler(std::size_t n) { return std::string(n, '\x55'); }

std::string Report(const std::string& bytes, const std::string& last) {
  std::size_t dots = std::min<std::size_t>(bytes.size() + 1, 25001) / 500;
  return test::Report(" Checking *.fax", FileBlock("F.FAX", {std::string(dots, '.'), last}));
}

TEST(VerifyLimits, DataEndingInTheLastSampledByteCounts) {
  const std::string data = MrLines(1728, {300, 310, 900, 904}, false);
  struct Case {
    std::size_t last_byte;  // 1-based position of the data's last byte
    bool adopted;
  } cases[] = {{25000, true}, {25001, true}, {25002, false}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string bytes =
        Filler(c.last_byte - data.size()) + data + Filler(26000 - c.last_byte);
    dir.Write("F.FAX", bytes);
    ProgramResult result = RunProgram({"--verify"}, dir.path());
    EXPECT_EQ(result.out,
              Report(bytes, c.adopted ? "2-D coded Fax, adopting"
                                      : "2-D coded Fax, not adopted: no Group 3 data found"))
        << c.last_byte;
    EXPECT_EQ(result.exit_code, 0) << c.last_byte;
    EXPECT_EQ(dir.Read("F.FAX"), c.adopted ? Adopted(bytes) : bytes) << c.last_byte;
  }
}

TEST(VerifyLimits, LinesOfTheWidestPageWidthAreConfirmed) {
  for (const bool two_d : {false, true}) {
    TempDir dir;
    const std::string bytes = Filler(100) + MrLines(14592, {100, 7000, 14591}, two_d);
    dir.Write("F.FAX", bytes);
    ProgramResult result = RunProgram({"--verify"}, dir.path());
    EXPECT_EQ(result.out, Report(bytes, "2-D coded Fax, adopting")) << two_d;
    EXPECT_EQ(dir.Read("F.FAX"), Adopted(bytes)) << two_d;
  }
}

}  // namespace
}  // namespace vestralo::test
