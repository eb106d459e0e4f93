// The T.4 code tables and the strict line decoder, checked against hand-made bits, a naive
// search, and libtiff's encoder and decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fax/t4/codes.h"
#include "fax/t4/decoder.h"
#include "support/t4_support.h"

namespace vestralo {
namespace {

using t4::BitOrder;
using t4::Coding;
using t4::Color;
using test::BitWriter;
using test::Changes;
using test::G3Options;

// Codewords are strings of '0' and '1' characters, so the character count is the number of bits.
std::size_t Length(const char* bits) { return std::char_traits<char>::length(bits); }

// The first character becomes the highest bit, and leading zeros leave no trace: "0111" and "111"
// both give 7. A codeword is therefore known only by Value and Length together.
unsigned Value(const char* bits) {
  unsigned value = 0;
  for (const char* p = bits; *p != '\0'; ++p) value = value * 2 + (*p == '1' ? 1 : 0);
  return value;
}

// ----- code tables ----------------------------------------------------------------------------

TEST(T4Codes, TablesCoverEveryRunInOrder) {
  // BitWriter::Run finds its codes by position, taking index run for a terminating code and run /
  // 64 - 1 for a make-up code. The hand-made lines below are right only while the tables keep this
  // order and leave no gap.
  for (const Color color : {Color::White, Color::Black}) {
    ASSERT_EQ(t4::TerminatingCodes(color).size(), 64U);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(t4::TerminatingCodes(color)[i].run, int(i));
    ASSERT_EQ(t4::MakeupCodes(color).size(), 27U);
    for (std::size_t i = 0; i < 27; ++i) {
      EXPECT_EQ(t4::MakeupCodes(color)[i].run, 64 * int(i + 1));
    }
  }
  ASSERT_EQ(t4::ExtendedMakeupCodes().size(), 13U);
  // BitWriter::Run takes index run / 64 - 28 here, so 1792 must be at 0. The last entry, 1792 + 64
  // * 12 = 2560, is the one it repeats for longer runs.
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(t4::ExtendedMakeupCodes()[i].run, 1792 + 64 * int(i));
  }
}

TEST(T4Codes, EachCodewordLooksUpAsItselfWhateverFollows) {
  std::mt19937 random(1);
  for (const Color color : {Color::White, Color::Black}) {
    std::vector<t4::RunCode> codes(t4::TerminatingCodes(color).begin(),
                                   t4::TerminatingCodes(color).end());
    codes.insert(codes.end(), t4::MakeupCodes(color).begin(), t4::MakeupCodes(color).end());
    codes.insert(codes.end(), t4::ExtendedMakeupCodes().begin(), t4::ExtendedMakeupCodes().end());
    // A code of n bits claims 1 / 2^n of all bit strings, so a 4-bit code adds 1/16. A sum above 1
    // would mean that two codes overlap; the lookups in the loop check the codes one by one.
    double kraft = 0;
    for (const t4::RunCode& code : codes) {
      const std::size_t length = Length(code.bits);
      kraft += 1.0 / double(1U << length);
      for (int k = 0; k < 8; ++k) {
        // The code is put at the top of a window of kRunLookupBits bits and the tail fills the
        // rest, as the following data would in a real line. A code as long as the window leaves a
        // mask of 0 and so no tail.
        const unsigned tail = random() & ((1U << (t4::kRunLookupBits - length)) - 1);
        const t4::RunEntry entry =
            t4::LookupRun(color, (Value(code.bits) << (t4::kRunLookupBits - length)) | tail);
        EXPECT_EQ(entry.length, length) << code.bits;
        EXPECT_EQ(entry.run, code.run) << code.bits;
        // Terminating codes stop at 63, so the run alone tells which codes need a further code
        // after them.
        EXPECT_EQ(entry.makeup, code.run >= 64) << code.bits;
      }
    }
    // A prefix code, and short of complete by what the end-of-line prefix takes.
    EXPECT_LT(kraft, 1.0);
    EXPECT_GT(kraft, 0.99);
  }
}

TEST(T4Codes, ModeCodesAndExtensions) {
  for (const t4::ModeCode& code : t4::ModeCodes()) {
    const std::size_t length = Length(code.bits);
    const t4::ModeEntry entry = t4::LookupMode(Value(code.bits) << (t4::kModeLookupBits - length));
    EXPECT_EQ(entry.length, length);
    EXPECT_EQ(entry.mode, code.mode);
  }
  // An entry of length 0 means that no codeword begins in the window. Callers must test for it
  // before they step forward by the length.
  EXPECT_EQ(t4::LookupMode(0b0000001).length, 0);  // 2-D extensions, uncompressed mode
  EXPECT_EQ(t4::LookupMode(0b0000000).length, 0);  // end-of-line code or fill
  EXPECT_EQ(t4::LookupRun(Color::White, 0b0000000011110).length, 0);  // 1-D extension
}

TEST(T4Codes, PageWidths) {
  for (const int width : {864, 1216, 1728, 2048, 2432, 2592, 3456, 4864, 14592}) {
    EXPECT_TRUE(t4::IsPageWidth(width)) << width;
  }
  // Being near a page width is not enough (1727 and 1729), nor is being a run that a single
  // make-up code can express (2560).
  for (const int width : {0, 1, 1000, 1727, 1729, 1734, 2560}) {
    EXPECT_FALSE(t4::IsPageWidth(width)) << width;
  }
}

// ----- bits and end-of-line codes --------------------------------------------------------------

TEST(T4BitSource, BothBitOrdersAndTheEnd) {
  // MSB-first the bits are 10000000 00000001 11110000, and LSB-first 00000001 10000000 00001111.
  // Peek puts the bit at the given position at the top of 64 bits, so a shift right by 56 leaves
  // the next 8 bits and one by 48 the next 16.
  const std::vector<std::uint8_t> bytes = {0x80, 0x01, 0xF0};
  const t4::BitSource msb(bytes, BitOrder::MsbFirst);
  const t4::BitSource lsb(bytes, BitOrder::LsbFirst);
  EXPECT_EQ(msb.size(), 24U);
  EXPECT_EQ(msb.Peek(0) >> 56, 0x80U);
  EXPECT_EQ(lsb.Peek(0) >> 56, 0x01U);
  EXPECT_EQ(msb.Peek(1) >> 48, 0x0003U);  // 0000000 00000001 1
  EXPECT_EQ(lsb.Peek(8) >> 48, 0x800FU);
  EXPECT_EQ(msb.Peek(20), std::uint64_t{0}) << "bits past the end read as 0";
  EXPECT_EQ(msb.Peek(24), std::uint64_t{0});
  EXPECT_EQ(msb.Peek(1000), std::uint64_t{0});
  EXPECT_EQ(msb.ZeroRun(1), 14U);
  // Bits 20 to 23 are the last four. The count ends with the data, although Peek supplies further
  // 0 bits there.
  EXPECT_EQ(msb.ZeroRun(20), 4U) << "to the end";
  EXPECT_EQ(lsb.ZeroRun(1), 6U);  // LSB-first, 0x80 is 00000001
}

// The end-of-line codes as a bit-by-bit search finds them.
std::vector<std::size_t> NaiveEols(const t4::BitSource& bits) {
  std::vector<std::size_t> eols;
  std::size_t zeros = 0;
  for (std::size_t pos = 0; pos < bits.size(); ++pos) {
    if ((bits.Peek(pos) >> 63) == 0) {
      ++zeros;
      continue;
    }
    // The position kept is that of the closing 1, not of the first 0. Fill thus merges with the
    // code after it: 30 fill bits and an EOL are 41 zeros and one entry. Zeros at the end of the
    // data with no 1 after them give none.
    if (zeros >= 11) eols.push_back(pos);
    zeros = 0;
  }
  return eols;
}

TEST(T4Eol, FindsEveryCodeAtEveryOffset) {
  // The offsets go past two 64-bit words, so the codes fall at every place relative to byte and
  // word boundaries.
  for (std::size_t offset = 0; offset < 140; ++offset) {
    BitWriter writer;
    writer.Put("1");
    for (std::size_t i = 0; i < offset; ++i) writer.Put(i % 3 == 0 ? "1" : "0");
    writer.Eol();
    writer.Put("1");
    writer.PutZeros(10);  // ten 0 bits and a 1: no end-of-line code
    writer.Put("1");
    writer.PutZeros(30);  // fill before the code
    writer.Eol();
    writer.Eol();
    const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
    const t4::BitSource bits(bytes, BitOrder::MsbFirst);
    const std::vector<std::size_t> eols = t4::FindEols(bits);
    EXPECT_EQ(eols, NaiveEols(bits)) << offset;
    ASSERT_EQ(eols.size(), 3U) << offset;
    // One leading bit, the offset bits and the eleven zeros come before the closing 1: at offset 0
    // it is bit 12. Zeros at the end of the filler only lengthen the run; at offset 3 there are 13
    // zeros and the 1 is still at 1 + 3 + 11 = 15.
    EXPECT_EQ(eols[0], 1 + offset + 11);
    EXPECT_EQ(t4::FindEol(bits, 0), eols[0]);
    // A search that resumes just after the closing 1 misses no zeros of the next code, and cannot
    // report the same code again.
    EXPECT_EQ(t4::FindEol(bits, eols[0] + 1), eols[1]);
    EXPECT_EQ(t4::FindEol(bits, eols[1] + 1), eols[2]);
    EXPECT_EQ(t4::FindEol(bits, eols[2] + 1), std::nullopt);
  }
}

TEST(T4Eol, AgreesWithANaiveSearchOnRandomSparseBits) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> bytes(1 + random() % 300);
    for (std::uint8_t& byte : bytes) {
      // About three bytes in four are 0 and the others have a single bit set, so runs near the
      // limit of eleven zeros are common. The fixed seed repeats the same data in every run.
      byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 1U << (random() % 8) : 0);
    }
    for (const BitOrder order : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
      const t4::BitSource bits(bytes, order);
      EXPECT_EQ(t4::FindEols(bits), NaiveEols(bits));
    }
  }
}

TEST(T4Eol, NoneInAllZerosOrOnes) {
  const std::vector<std::uint8_t> zeros(1000, 0);
  const std::vector<std::uint8_t> ones(1000, 0xFF);
  // Zeros alone are not a code, however many there are, because the closing 1 is missing.
  EXPECT_TRUE(t4::FindEols(t4::BitSource(zeros, BitOrder::MsbFirst)).empty());
  EXPECT_TRUE(t4::FindEols(t4::BitSource(ones, BitOrder::MsbFirst)).empty());
  EXPECT_TRUE(t4::FindEols(t4::BitSource({}, BitOrder::MsbFirst)).empty());
}

// ----- lines ------------------------------------------------------------------------------------

// A small page: a 1-D line, then `two_d` lines of 2-D coding (each the same as the first), and
// a last EOL, so that every line has an end-of-line code after it.
BitWriter SmallMrPage(const Changes& first, int width, int two_d) {
  BitWriter writer;
  writer.Eol();
  // In two-dimensional coding a tag bit follows each EOL: 1 announces a one-dimensional line, 0 a
  // line coded against the one before it.
  writer.Put("1");
  writer.OneDimensionalLine(first, width);
  for (int i = 0; i < two_d; ++i) {
    writer.Eol();
    writer.Put("0");
    writer.SameAsReference(first);
  }
  // The page has two_d + 2 EOLs in all. The last one also counts as the start of a line, which is
  // never good as no EOL follows it.
  writer.Eol();
  writer.Put("1");
  return writer;
}

TEST(T4Lines, OneDimensionalLineIsGoodOnlyAtAPageWidthWithAnEolAfter) {
  struct Case {
    const char* what;
    int width;
    bool eol_after;
    int fill;
    bool good;
  };
  const Case cases[] = {
      {"1728 and an EOL", 1728, true, 0, true},
      {"2048 and an EOL", 2048, true, 0, true},
      {"4864 (extended make-up codes)", 4864, true, 0, true},
      {"12288, A4 at 1200 pels/25.4 mm", 12288, true, 0, true},
      {"14592, the widest page width", 14592, true, 0, true},
      {"fill before the EOL", 1728, true, 23, true},
      {"a width that is no page width", 1730, true, 0, false},
      {"no EOL after it", 1728, false, 0, false},
  };
  for (const Case& c : cases) {
    BitWriter writer;
    writer.Eol();
    // The fourth run is black and c.width - 1005 long, which sets the make-up codes used: 723 is
    // 704 + 19 at width 1728, while 13587 at width 14592 takes five 2560 codes, then 768 + 19.
    writer.OneDimensionalLine({100, 130, 1000, c.width - 5}, c.width);
    writer.PutZeros(c.fill);
    if (c.eol_after) {
      writer.Eol();
    } else {
      writer.Put("0111");  // white run 2
      // These zeros and the 1 do form an end-of-line code, but not directly after the 1728 pels:
      // the bits put before them stand in between.
      writer.PutZeros(20);
      writer.Put("1");
    }
    const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
    // ReadAll empties the changes of the lines it returns, so the pels are compared through rows,
    // which has copies from the good lines only.
    std::vector<Changes> rows;
    const auto lines = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::OneDimensional, &rows);
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines[0].good, c.good) << c.what;
    if (c.good) {
      EXPECT_EQ(lines[0].width, c.width) << c.what;
      EXPECT_EQ(rows[0], (Changes{100, 130, 1000, c.width - 5})) << c.what;
    }
  }
}

TEST(T4Lines, InvalidCodesMakeALineBad) {
  const char* const tails[] = {
      "000000001111",  // 1-D extension (uncompressed mode) where a run begins
      "0000000011",    // eight 0 bits and a 1: no code, no end-of-line code
  };
  for (const char* tail : tails) {
    BitWriter writer;
    writer.Eol();
    writer.Run(Color::White, 100);
    writer.Put(tail);
    writer.Run(Color::Black, 28);
    writer.Eol();
    const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
    const auto lines = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::OneDimensional);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(lines[0].good) << tail;
  }
  // 2-D extension code (0000001111: uncompressed mode) in a two-dimensional line, and the same
  // line without it.
  for (const bool extension : {true, false}) {
    BitWriter writer;
    writer.Eol();
    writer.Put("1");
    writer.OneDimensionalLine({500, 600}, 1728);
    writer.Eol();
    writer.Put("0");
    writer.Put("1");  // V0: a1 = b1 = 500
    if (extension) writer.Put("0000001111");
    writer.Put("11");  // V0 to 600, V0 to the end
    writer.Eol();
    const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
    const auto lines = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::TwoDimensional);
    // One line per EOL: the one-dimensional line, the two-dimensional one, and the cut-off line
    // that the last EOL starts.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_TRUE(lines[0].good);
    EXPECT_EQ(lines[1].good, !extension);
  }
}

TEST(T4Lines, MrPageReadsAsMrAndNotAsMh) {
  const BitWriter writer = SmallMrPage({10, 20, 700, 1500}, 1728, 9);
  for (const BitOrder order : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
    const std::vector<std::uint8_t> bytes = writer.Bytes(order);
    std::vector<Changes> rows;
    const auto mr = test::ReadAll(bytes, order, Coding::TwoDimensional, &rows);
    ASSERT_EQ(mr.size(), 11U);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_TRUE(mr[i].good) << i;
    EXPECT_FALSE(mr[10].good) << "cut off: no EOL after it";
    EXPECT_TRUE(mr[0].one_dimensional);
    EXPECT_FALSE(mr[1].one_dimensional);
    for (const Changes& row : rows) EXPECT_EQ(row, (Changes{10, 20, 700, 1500}));
    // A one-dimensional reading knows no tag bit and takes it as the first bit of a run code,
    // which puts all the codes after it out of step.
    const auto mh = test::ReadAll(bytes, order, Coding::OneDimensional);
    for (const t4::DecodedLine& line : mh) EXPECT_FALSE(line.good);
    const BitOrder other = order == BitOrder::MsbFirst ? BitOrder::LsbFirst : BitOrder::MsbFirst;
    for (const t4::DecodedLine& line : test::ReadAll(bytes, other, Coding::TwoDimensional)) {
      EXPECT_FALSE(line.good);
    }
  }
}

TEST(T4Lines, WhiteMhLinesAreNotMrLines) {
  // A white MH line begins 0100..., which an MR reading takes as tag 0 and V0 (a whole white
  // line, against a white reference line): libtiff accepts that. Here the rest of the MH
  // codes stands where the end-of-line code must follow, so the line is not good.
  BitWriter writer;
  writer.Eol();
  writer.Put("1");
  writer.OneDimensionalLine({}, 1728);  // a good MR line, the reference
  for (int i = 0; i < 20; ++i) {
    writer.Eol();
    // The line is the make-up code for 1728 (index 1728 / 64 - 1 = 26) and then the terminating
    // code for 0, which Run writes even when no pels are left.
    writer.OneDimensionalLine({}, 1728);
  }
  writer.Eol();
  const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
  const auto mh = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::OneDimensional);
  ASSERT_EQ(mh.size(), 22U);
  for (std::size_t i = 1; i <= 20; ++i) EXPECT_TRUE(mh[i].good) << i;
  const auto mr = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::TwoDimensional);
  ASSERT_EQ(mr.size(), 22U);
  EXPECT_TRUE(mr[0].good);
  EXPECT_FALSE(mr[1].one_dimensional);
  // From the third line on, the line before is bad too, so there is no reference line either.
  for (std::size_t i = 1; i < mr.size(); ++i) EXPECT_FALSE(mr[i].good) << i;
}

TEST(T4Lines, TwoDimensionalLineNeedsAGoodLineBefore) {
  BitWriter writer;
  writer.Eol();
  writer.Put("1");
  writer.Run(Color::White, 5);  // a bad 1-D line: 5 pels
  for (int i = 0; i < 3; ++i) {
    writer.Eol();
    writer.Put("0");
    writer.Put("1");  // V0 to the end of the line: a white line, if there were a reference
  }
  writer.Eol();
  const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
  // The first line fails by its width, the next three for want of a reference, and the last
  // because nothing follows its EOL. One bad line thus spoils the two-dimensional lines after it
  // until a good one-dimensional line comes.
  for (const auto& line : test::ReadAll(bytes, BitOrder::MsbFirst, Coding::TwoDimensional)) {
    EXPECT_FALSE(line.good);
  }
}

TEST(T4Lines, ResynchronisesAtTheNextEolAfterABadLine) {
  BitWriter writer;
  writer.Eol();
  writer.Put("0101010111111000000001");  // garbage
  writer.Eol();
  writer.OneDimensionalLine({3}, 1728);
  writer.Eol();
  const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
  const auto lines = test::ReadAll(bytes, BitOrder::MsbFirst, Coding::OneDimensional);
  // The garbage has no run of eleven zeros, so it adds no EOL to the three written here.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_FALSE(lines[0].good);
  EXPECT_TRUE(lines[1].good);
  // A line is known by the EOL in front of it, index 1 here, and not by the one that closes it.
  EXPECT_EQ(lines[1].eol_bit, t4::FindEols(t4::BitSource(bytes, BitOrder::MsbFirst))[1]);
}

TEST(T4Lines, OneLinePerEolReadInTurn) {
  const BitWriter writer = SmallMrPage({100}, 1728, 30);
  const std::vector<std::uint8_t> bytes = writer.Bytes(BitOrder::MsbFirst);
  const t4::BitSource bits(bytes, BitOrder::MsbFirst);
  const std::vector<std::size_t> eols = t4::FindEols(bits);
  ASSERT_EQ(eols.size(), 32U);
  t4::LineReader reader(bits, eols, Coding::TwoDimensional);
  for (std::size_t k = 0; k < eols.size(); ++k) {
    ASSERT_FALSE(reader.done());
    // This must be compared before ReadLine, which moves the reader on to the next EOL.
    EXPECT_EQ(reader.next_eol_bit(), eols[k]);
    const t4::DecodedLine& line = reader.ReadLine();
    EXPECT_EQ(line.eol_bit, eols[k]);
    EXPECT_EQ(line.good, k + 1 < eols.size()) << k;
    if (line.good) {
      EXPECT_EQ(Changes(line.changes.begin(), line.changes.end()), Changes{100});
    }
  }
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(reader.next_eol_bit(), bits.size());
  EXPECT_EQ(reader.summary().lines, 32);
  EXPECT_EQ(reader.summary().good_lines, 31);
  EXPECT_EQ(reader.summary().longest_good_run, 31);
  EXPECT_EQ(reader.summary().first_good_eol_bit, eols[0]);
  // The limit is exclusive: the lines at eols[0] to eols[6] count, and the good line at eols[7]
  // does not.
  const t4::ReadingSummary seven = t4::SummarizeGoodLines(reader.good_lines(), eols[7]);
  EXPECT_EQ(seven.good_lines, 7);
  EXPECT_EQ(seven.longest_good_run, 7);
  EXPECT_EQ(seven.first_good_eol_bit, eols[0]);
  // The reading can be cut short, here at 5 of the 31 good lines, and needs no callback for the
  // lines.
  EXPECT_EQ(t4::ReadLines(bits, Coding::TwoDimensional, {}, 5).good_lines, 5);
}

// ----- libtiff as the oracle --------------------------------------------------------------------

// Rows that use every run code: runs of every length up to the width, in both colours, and
// random rows.
std::vector<Changes> TestRows(int width, std::mt19937& random) {
  std::vector<Changes> rows;
  // An odd step: the runs meet every terminating code (mod 64) and every make-up code.
  const int step = std::max(1, width / 180) | 1;
  // The step is 9 for width 1728 and 27 for 4864. It stays below 64 for the widths used, so no
  // make-up code is skipped. A run of 0 or of the full width leaves the row without changes, all
  // white, since a change at the width itself would not come back from UnpackRow.
  for (int run = 0; run <= width; run += step) {
    Changes row;
    if (run > 0 && run < width) row = {run};  // white run, then black to the end
    rows.push_back(row);
    // A change at 0 makes the row start black, which is coded as a white run of 0 first.
    if (run > 0 && run < width) rows.push_back({0, run});  // black run, then white
  }
  for (int i = 0; i < 120; ++i) {
    Changes row;
    int at = static_cast<int>(random() % 200);
    while (at < width) {
      row.push_back(at);
      // The step is at least 1, so the changes strictly increase. Every third row has short runs
      // of 1 to 8 pels, the others runs of up to 300.
      at += 1 + static_cast<int>(random() % (i % 3 == 0 ? 8 : 300));
    }
    rows.push_back(row);
    rows.push_back(row);  // the same again: vertical mode V0 in 2-D coding
  }
  return rows;
}

TEST(T4Oracle, DecodesWhatLibtiffEncodes) {
  test::QuietLibtiff();
  std::mt19937 random(11);
  for (const int width : {1728, 2048, 864, 4864}) {
    const std::vector<Changes> rows = TestRows(width, random);
    for (const bool two_d : {false, true}) {
      for (const bool fill : {false, true}) {
        for (const BitOrder order : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
          // The two values lie on either side of libtiff's limit of 150 lines per inch, so the
          // two-dimensional data comes with both values of K.
          for (const float y_resolution : {98.0F, 196.0F}) {
            G3Options options{two_d, fill, order, y_resolution};
            const std::vector<std::uint8_t> strip = test::LibtiffEncode(rows, width, options);
            // libtiff writes no EOL after the last row; one more makes that row complete.
            std::vector<std::uint8_t> data = strip;
            // In either bit order the two bytes read as fifteen zeros and a 1, which is an EOL
            // whatever number of padding bits ends the strip.
            data.push_back(0);
            data.push_back(order == BitOrder::MsbFirst ? 0x01 : 0x80);
            std::vector<Changes> decoded;
            const auto lines = test::ReadAll(
                data, order, two_d ? Coding::TwoDimensional : Coding::OneDimensional, &decoded);
            const std::string what = "width " + std::to_string(width) + (two_d ? " 2-D" : " 1-D") +
                                     (fill ? " fill" : "") +
                                     (order == BitOrder::MsbFirst ? " msb" : " lsb") + " yres " +
                                     std::to_string(int(y_resolution));
            // decoded holds good lines only, so equal sizes mean that no row was rejected, and the
            // row loop below stays within both vectors.
            ASSERT_EQ(decoded.size(), rows.size()) << what;
            // The extra line is the one that the added EOL starts; it has no EOL after it and is
            // not good.
            EXPECT_EQ(lines.size(), rows.size() + 1) << what;
            for (std::size_t y = 0; y < rows.size(); ++y) {
              ASSERT_EQ(decoded[y], rows[y]) << what << " row " << y;
            }
            // And libtiff's decoder agrees on its own data.
            EXPECT_EQ(test::LibtiffDecode(strip, width, int(rows.size()), options), rows) << what;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vestralo
