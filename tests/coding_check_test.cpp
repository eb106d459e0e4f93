// The --verify check: its answers and their order, the thresholds of the rule, the data start
// against the 16 header bytes, the committed corpus (tests/data/corpus, built by
// tests/corpus/make_corpus.sh --ci), and degenerate input.
#include "fax/t4/coding_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fax/t4/decoder.h"
#include "support/t4_support.h"

namespace vestralo {
namespace {

using t4::BitOrder;
using t4::Coding;
using test::BitWriter;
using test::Changes;
using test::G3Options;
using Bytes = std::vector<std::uint8_t>;

const char* Name(CodingCheck check) {
  switch (check) {
    case CodingCheck::Confirmed:
      return "Confirmed";
    case CodingCheck::TiffFile:
      return "TiffFile";
    case CodingCheck::OneDimensional:
      return "OneDimensional";
    case CodingCheck::NoGroup3Data:
      return "NoGroup3Data";
    case CodingCheck::DataInHeader:
      return "DataInHeader";
  }
  return "?";
}

// Rows that look a little like text: blank rows and rows of short black runs.
std::vector<Changes> PageRows(int width, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Changes> rows;
  for (int y = 0; y < count; ++y) {
    Changes row;
    if (y % 5 != 0) {
      int at = 20 + static_cast<int>(random() % 40);
      while (at + 12 < width - 20) {
        row.push_back(at);
        row.push_back(at + 1 + static_cast<int>(random() % 6));
        at = row.back() + 1 + static_cast<int>(random() % 30);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// A header of n bytes like the corpus script's: the 16-byte one ends in 0 bytes.
Bytes Header(std::size_t n) {
  Bytes header(n, 0x5A);
  const char text[] = "VESTRALOFAX";
  for (std::size_t i = 0; i < n && i < sizeof text - 1; ++i) {
    header[i] = static_cast<std::uint8_t>(text[i]);
  }
  for (std::size_t i = 12; i < n && i < 16; ++i) header[i] = i == 12 ? 1 : 0;
  return header;
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// libtiff's Group 3 data of a page of 60 rows.
Bytes LibtiffPage(const G3Options& options, int width = 1728) {
  test::QuietLibtiff();
  return test::LibtiffEncode(PageRows(width, 60, 5), width, options);
}

struct Outcome {
  CodingCheck check;
  std::size_t start;
};

Outcome Check(const Bytes& sample) {
  std::size_t start = 999999;
  const CodingCheck check = CheckCoding(sample, &start);
  return {check, start};
}

// ----- the answers ------------------------------------------------------------------------------

TEST(CodingCheck, MrDataIsConfirmedWhenItStartsAfterByte16) {
  struct Case {
    std::size_t header;
    CodingCheck check;
  };
  const Case cases[] = {
      {0, CodingCheck::DataInHeader},  {8, CodingCheck::DataInHeader},
      {15, CodingCheck::DataInHeader}, {16, CodingCheck::Confirmed},
      {17, CodingCheck::Confirmed},    {64, CodingCheck::Confirmed},
      {128, CodingCheck::Confirmed},
  };
  for (const BitOrder order : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
    for (const bool fill : {false, true}) {
      for (const float y_resolution : {98.0F, 196.0F}) {
        const Bytes data = LibtiffPage({true, fill, order, y_resolution});
        for (const Case& c : cases) {
          const Outcome outcome = Check(Join(Header(c.header), data));
          EXPECT_STREQ(Name(outcome.check), Name(c.check))
              << "header " << c.header << " fill " << fill;
          EXPECT_EQ(outcome.start, c.header) << "header " << c.header << " fill " << fill;
        }
      }
    }
  }
}

TEST(CodingCheck, MhDataIsOneDimensional) {
  for (const BitOrder order : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
    for (const bool fill : {false, true}) {
      for (const int width : {1728, 2048, 2432}) {
        const Bytes data = LibtiffPage({false, fill, order, 196}, width);
        for (const std::size_t header : {0, 16, 64}) {
          const Outcome outcome = Check(Join(Header(header), data));
          EXPECT_STREQ(Name(outcome.check), Name(CodingCheck::OneDimensional))
              << width << " " << header;
          EXPECT_EQ(outcome.start, header);
        }
      }
    }
  }
}

TEST(CodingCheck, TiffSignatureComesFirst) {
  const Bytes data = LibtiffPage({true, false, BitOrder::MsbFirst, 196});
  const Bytes intel = {'I', 'I', '*', 0};
  const Bytes motorola = {'M', 'M', 0, '*'};
  for (const Bytes& signature : {intel, motorola}) {
    const Outcome outcome = Check(Join(Join(signature, Bytes(60, 0)), data));
    EXPECT_STREQ(Name(outcome.check), Name(CodingCheck::TiffFile));
    EXPECT_EQ(outcome.start, 999999U) << "left alone";
  }
  // Near misses are no signature.
  for (const Bytes& near : {Bytes{'I', 'I', '*', 1}, Bytes{'M', 'M', '*', 0}, Bytes{'I', 'I', '*'},
                            Bytes{'I', 'M', '*', 0}}) {
    const Outcome outcome = Check(Join(Join(near, Bytes(60, 0x55)), data));
    EXPECT_STREQ(Name(outcome.check), Name(CodingCheck::Confirmed));
  }
  EXPECT_STREQ(Name(Check(intel).check), Name(CodingCheck::TiffFile));
  EXPECT_STREQ(Name(Check(Bytes{'I', 'I', '*'}).check), Name(CodingCheck::NoGroup3Data));
}

TEST(CodingCheck, NullDataStartIsAllowed) {
  const Bytes data = Join(Header(16), LibtiffPage({true, false, BitOrder::MsbFirst, 196}));
  EXPECT_STREQ(Name(CheckCoding(data)), Name(CodingCheck::Confirmed));
  EXPECT_STREQ(Name(CheckCoding(Bytes(100, 0))), Name(CodingCheck::NoGroup3Data));
}

// ----- the thresholds: 8 good lines, 3 in a row, the other reading below 8 ----------------------

// A 16-byte header and MR lines after it: 'g' a good one-dimensional MR line (tag 1), 'b' a
// bad one. An MH reading finds no good line in them.
Bytes MrLines(const std::string& pattern) {
  BitWriter writer;
  for (int i = 0; i < 16 * 8; ++i) writer.Put(i % 8 == 1 ? "1" : "0");  // 16 bytes 0x40
  for (const char c : pattern) {
    writer.Eol();
    if (c == 'g') {
      writer.Put("1");
      writer.OneDimensionalLine({300, 310, 900, 904}, 1728);
    } else {
      writer.Put("1");
      writer.OneDimensionalLine({300, 310}, 1000);
    }
  }
  writer.Eol();
  return writer.Bytes(BitOrder::MsbFirst);
}

TEST(CodingCheck, ThresholdsOfTheRule) {
  struct Case {
    const char* lines;
    CodingCheck check;
  };
  const Case cases[] = {
      {"ggggggg", CodingCheck::NoGroup3Data},      // 7 good lines
      {"gggggggg", CodingCheck::Confirmed},        // 8 in a row
      {"ggbggbggbgg", CodingCheck::NoGroup3Data},  // 8, never 3 in a row
      {"gggbgbgbgbgbg", CodingCheck::Confirmed},   // 8, 3 in a row once
      {"bbbbbbbbbbgggbgbgbgbgbg", CodingCheck::Confirmed},
      {"gbgbgbgbgbgbgbgbgb", CodingCheck::NoGroup3Data},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Check(MrLines(c.lines));
    EXPECT_STREQ(Name(outcome.check), Name(c.check)) << c.lines;
    if (c.check == CodingCheck::Confirmed && c.lines[0] == 'g') {
      EXPECT_EQ(outcome.start, 16U) << c.lines;
    } else if (c.check == CodingCheck::Confirmed) {
      EXPECT_GT(outcome.start, 16U) << c.lines;
    }
  }
}

TEST(CodingCheck, BothReadingsStandingIsNoGroup3Data) {
  // Ten MR lines, then ten MH lines: each reading has 10 good lines.
  BitWriter writer;
  for (int i = 0; i < 16; ++i) writer.Put("01000000");
  for (int i = 0; i < 10; ++i) {
    writer.Eol();
    writer.Put("1");
    writer.OneDimensionalLine({100, 200}, 1728);
  }
  for (int i = 0; i < 10; ++i) {
    writer.Eol();
    writer.OneDimensionalLine({100, 200}, 1728);
  }
  writer.Eol();
  EXPECT_STREQ(Name(Check(writer.Bytes(BitOrder::MsbFirst)).check),
               Name(CodingCheck::NoGroup3Data));
}

TEST(CodingCheck, LooksOnlyAtTheSample) {
  const Bytes data = LibtiffPage({true, false, BitOrder::MsbFirst, 196});
  Bytes late(kCodingCheckSampleLimit - 10, 0x55);
  EXPECT_STREQ(Name(Check(Join(late, data)).check), Name(CodingCheck::NoGroup3Data));
  Bytes early(kCodingCheckSampleLimit - data.size() - 10, 0x55);
  const Outcome outcome = Check(Join(Join(early, data), Bytes(100000, 0x55)));
  EXPECT_STREQ(Name(outcome.check), Name(CodingCheck::Confirmed));
  EXPECT_EQ(outcome.start, early.size());
}

// ----- degenerate input: never confirmed, never out of bounds -----------------------------------

Bytes Repeat(const Bytes& unit, std::size_t n) {
  Bytes bytes;
  while (bytes.size() < n) bytes.insert(bytes.end(), unit.begin(), unit.end());
  bytes.resize(n);
  return bytes;
}

std::vector<std::pair<std::string, Bytes>> DegenerateFiles(std::size_t n) {
  std::mt19937 random(static_cast<unsigned>(n));
  Bytes noise(n);
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
  Bytes sparse(n);
  for (std::uint8_t& byte : sparse) {
    byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 1U << (random() % 8) : 0);
  }
  return {
      {"zeros", Bytes(n, 0)},
      {"ones", Bytes(n, 0xFF)},
      {"random", noise},
      {"sparse random", sparse},
      {"byte-aligned EOLs", Repeat({0x00, 0x01}, n)},
      {"packed MH EOLs", Repeat({0x00, 0x10, 0x01}, n)},
      {"MR EOLs with tag 1", Repeat({0x00, 0x18, 0x00, 0xC0, 0x06, 0x00, 0x30, 0x01, 0x80}, n)},
      {"EOL and a white line's start", Repeat({0x00, 0x14, 0xD9}, n)},
  };
}

// A run keeps one checker from file to file. A page whose reading stops at its 64th good line
// leaves a good line behind, which the 2-D lines at the start of the next sample must not be
// read against: with no good line before them they are bad.
TEST(CodingCheck, AKeptCheckerReadsEachSampleAfresh) {
  BitWriter long_page;
  long_page.Eol();
  long_page.Put("1");
  long_page.OneDimensionalLine({100}, 1728);
  BitWriter only_two_d;
  for (int i = 0; i < 100; ++i) {
    long_page.Eol();
    long_page.Put("0");
    long_page.SameAsReference({100});
    if (i >= 20) continue;
    only_two_d.Eol();
    only_two_d.Put("0");
    only_two_d.SameAsReference({100});
  }
  long_page.Eol();
  only_two_d.Eol();
  const Bytes first = Join(Header(16), long_page.Bytes(BitOrder::MsbFirst));
  const Bytes second = Join(Header(16), only_two_d.Bytes(BitOrder::MsbFirst));
  ASSERT_STREQ(Name(CheckCoding(first)), Name(CodingCheck::Confirmed));
  ASSERT_STREQ(Name(CheckCoding(second)), Name(CodingCheck::NoGroup3Data));
  CodingChecker kept;
  for (const Bytes* sample : {&first, &second, &first, &second}) {
    EXPECT_STREQ(Name(kept.Check(*sample)), Name(CheckCoding(*sample)));
  }
}

TEST(CodingCheck, ShortFilesAreNeverConfirmed) {
  for (std::size_t n = 0; n <= 100; ++n) {
    for (const auto& [what, bytes] : DegenerateFiles(n)) {
      const CodingCheck check = CheckCoding(bytes);
      EXPECT_STRNE(Name(check), Name(CodingCheck::Confirmed)) << what << " " << n;
      EXPECT_STRNE(Name(check), Name(CodingCheck::OneDimensional)) << what << " " << n;
    }
  }
}

// Their cost is held by bench/coding_check_bench, which times the same kinds of input.
TEST(CodingCheck, LongDegenerateFilesAreNotConfirmed) {
  for (const std::size_t n : {std::size_t{4096}, kCodingCheckSampleLimit}) {
    for (const auto& [what, bytes] : DegenerateFiles(n)) {
      EXPECT_STREQ(Name(CheckCoding(bytes)), Name(CodingCheck::NoGroup3Data)) << what << " " << n;
    }
  }
}

TEST(CodingCheck, CutOffDataIsConfirmedOnlyOnceEightLinesAreWhole) {
  const Bytes data = Join(Header(16), LibtiffPage({true, false, BitOrder::MsbFirst, 196}));
  const std::vector<std::size_t> eols = t4::FindEols(t4::BitSource(data, BitOrder::MsbFirst));
  ASSERT_GT(eols.size(), 9U);
  // The eighth line is whole once the EOL after it (the ninth) is in the sample.
  const std::size_t whole = eols[8] / 8 + 1;
  bool confirmed = false;
  for (std::size_t n = 0; n <= std::min(data.size(), whole + 300); ++n) {
    std::size_t start = 0;
    const CodingCheck check = CheckCoding(std::span(data).first(n), &start);
    if (n < whole) {
      EXPECT_STRNE(Name(check), Name(CodingCheck::Confirmed)) << n;
    } else if (check == CodingCheck::Confirmed) {
      confirmed = true;
      EXPECT_EQ(start, 16U) << n;
    } else {
      EXPECT_FALSE(confirmed) << "once confirmed, a longer cut stays confirmed: " << n;
    }
  }
  EXPECT_TRUE(confirmed);
}

// ----- the corpus -------------------------------------------------------------------------------

struct CorpusEntry {
  std::string name;
  std::string expect;
  std::string start;
};

std::vector<CorpusEntry> ReadManifest(const std::filesystem::path& dir) {
  std::ifstream in(dir / "MANIFEST");
  std::vector<CorpusEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    CorpusEntry entry;
    if (fields >> entry.name >> entry.expect >> entry.start) entries.push_back(entry);
  }
  return entries;
}

// The committed subset; VESTRALO_CORPUS names a whole corpus made by make_corpus.sh instead.
std::filesystem::path CorpusDir() {
  const char* dir = std::getenv("VESTRALO_CORPUS");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                        : std::filesystem::path(VESTRALO_TEST_DATA) / "corpus";
}

Bytes Sample(const std::filesystem::path& path) {
  Bytes bytes = test::ReadFile(path);
  if (bytes.size() > kCodingCheckSampleLimit) bytes.resize(kCodingCheckSampleLimit);
  return bytes;
}

TEST(CodingCheckCorpus, EveryFileGetsItsAnswer) {
  const std::vector<CorpusEntry> entries = ReadManifest(CorpusDir());
  ASSERT_GE(entries.size(), 50U) << CorpusDir();
  int confirmed = 0;
  // A run keeps one checker from file to file: nothing of a file may reach the next one's answer.
  CodingChecker kept;
  for (const CorpusEntry& entry : entries) {
    const Bytes sample = Sample(CorpusDir() / entry.name);
    std::size_t start = 0;
    const CodingCheck check = CheckCoding(sample, &start);
    EXPECT_EQ(Name(check), entry.expect) << entry.name;
    std::size_t kept_start = start + 1;
    EXPECT_EQ(Name(kept.Check(sample, &kept_start)), entry.expect)
        << entry.name << ", kept checker";
    if (check != CodingCheck::TiffFile && check != CodingCheck::NoGroup3Data) {
      EXPECT_EQ(kept_start, start) << entry.name << ", kept checker";
    }
    const bool reading = check == CodingCheck::Confirmed || check == CodingCheck::DataInHeader ||
                         check == CodingCheck::OneDimensional;
    EXPECT_EQ(reading ? std::to_string(start) : "-", entry.start) << entry.name;
    confirmed += check == CodingCheck::Confirmed ? 1 : 0;
    // Only MR files may be confirmed.
    if (check == CodingCheck::Confirmed) {
      EXPECT_EQ(entry.name.substr(0, 3), "mr-") << entry.name;
    }
  }
  EXPECT_GE(confirmed, 20);
}

// My decoder's rows of a corpus file against libtiff's decoding of the same data, wrapped as
// a TIFF from the data start on.
TEST(CodingCheckCorpus, DecodedRowsMatchLibtiff) {
  test::QuietLibtiff();
  int with_reading = 0;
  int compared = 0;
  for (const CorpusEntry& entry : ReadManifest(CorpusDir())) {
    const Bytes sample = Sample(CorpusDir() / entry.name);
    std::size_t start = 0;
    const CodingCheck check = CheckCoding(sample, &start);
    if (check != CodingCheck::Confirmed && check != CodingCheck::DataInHeader &&
        check != CodingCheck::OneDimensional) {
      continue;
    }
    ++with_reading;
    const Coding coding =
        check == CodingCheck::OneDimensional ? Coding::OneDimensional : Coding::TwoDimensional;
    for (const BitOrder order : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
      // The good lines in a row from the first good one.
      std::vector<Changes> rows;
      int width = 0;
      bool begun = false;
      bool ended = false;
      t4::ReadLines(t4::BitSource(sample, order), coding, [&](const t4::DecodedLine& line) {
        if (ended || (!begun && !line.good)) return;
        if (!line.good || (begun && line.width != width)) {
          ended = true;
          return;
        }
        begun = true;
        width = line.width;
        rows.emplace_back(line.changes.begin(), line.changes.end());
      });
      if (rows.size() < 8) continue;
      const Bytes data(sample.begin() + static_cast<std::ptrdiff_t>(start), sample.end());
      const std::vector<Changes> expected =
          test::LibtiffDecode(data, width, static_cast<int>(rows.size()),
                              {coding == Coding::TwoDimensional, false, order, 196});
      ASSERT_EQ(expected.size(), rows.size()) << entry.name;
      for (std::size_t y = 0; y < rows.size(); ++y) {
        ASSERT_EQ(rows[y], expected[y]) << entry.name << " row " << y;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, with_reading) << "one bit order of each file has the rows";
  EXPECT_GE(compared, 30);
}

}  // namespace
}  // namespace vestralo
