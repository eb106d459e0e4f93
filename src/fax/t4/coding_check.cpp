#include "fax/t4/coding_check.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fax/t4/decoder.h"

namespace vestralo {

namespace {

// A reading stands with this many good lines, this many of them in a row, while the other
// coding has fewer than kMinGoodLines.
constexpr int kMinGoodLines = 8;
constexpr int kMinGoodRun = 3;

bool BeginsWithTiffSignature(std::span<const std::uint8_t> sample) {
  if (sample.size() < 4) return false;
  const bool intel = sample[0] == 'I' && sample[1] == 'I' && sample[2] == '*' && sample[3] == 0;
  const bool motorola = sample[0] == 'M' && sample[1] == 'M' && sample[2] == 0 && sample[3] == '*';
  return intel || motorola;
}

bool Stands(const t4::ReadingSummary& reading, const t4::ReadingSummary& other) {
  return reading.good_lines >= kMinGoodLines && reading.longest_good_run >= kMinGoodRun &&
         other.good_lines < kMinGoodLines;
}

// Once a reading has this many good lines, the judgement rests on the lines that begin before
// the end of its last one: this bounds the cost of a file without changing any answer on real
// data, where the other readings have no good lines at all.
constexpr int kDecisiveGoodLines = 64;

}  // namespace

CodingCheck CheckCoding(std::span<const std::uint8_t> sample, std::size_t* data_start) {
  if (sample.size() > kCodingCheckSampleLimit) sample = sample.first(kCodingCheckSampleLimit);
  if (BeginsWithTiffSignature(sample)) return CodingCheck::TiffFile;

  // Both codings of a bit order read the same lines, one per end-of-line code, so they go in
  // step, and the first to reach kDecisiveGoodLines good lines ends the lines that count.
  struct Reading {
    t4::Coding coding;
    std::vector<t4::GoodLine> good_lines;
    t4::ReadingSummary summary;
  };
  std::array<Reading, 4> readings = {{
      {t4::Coding::TwoDimensional, {}, {}},  // MSB-first
      {t4::Coding::OneDimensional, {}, {}},
      {t4::Coding::TwoDimensional, {}, {}},  // LSB-first
      {t4::Coding::OneDimensional, {}, {}},
  }};
  std::size_t end_bit = sample.size() * 8;
  for (const t4::BitOrder order : {t4::BitOrder::MsbFirst, t4::BitOrder::LsbFirst}) {
    const t4::BitSource bits(sample, order);
    const std::vector<std::size_t> eols = t4::FindEols(bits);
    t4::LineReader mr(bits, eols, t4::Coding::TwoDimensional);
    t4::LineReader mh(bits, eols, t4::Coding::OneDimensional);
    while (!mr.done() && mr.next_eol_bit() < end_bit) {
      mr.ReadLine();
      mh.ReadLine();
      if (mr.summary().good_lines >= kDecisiveGoodLines ||
          mh.summary().good_lines >= kDecisiveGoodLines) {
        end_bit = mr.next_eol_bit();
        break;
      }
    }
    Reading* pair = order == t4::BitOrder::MsbFirst ? &readings[0] : &readings[2];
    pair[0].good_lines = mr.good_lines();
    pair[1].good_lines = mh.good_lines();
  }
  for (Reading& reading : readings) {
    reading.summary = t4::SummarizeGoodLines(reading.good_lines, end_bit);
  }

  const Reading* best = nullptr;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Reading& reading = readings[i];
    // Entries i and i ^ 1 are the two codings of one bit order.
    if (Stands(reading.summary, readings[i ^ 1].summary) &&
        (best == nullptr || reading.summary.good_lines > best->summary.good_lines)) {
      best = &reading;
    }
  }
  if (best == nullptr) return CodingCheck::NoGroup3Data;

  const std::size_t start = (*best->summary.first_good_eol_bit - t4::kEolZeros) / 8;
  if (data_start != nullptr) *data_start = start;
  if (best->coding == t4::Coding::OneDimensional) return CodingCheck::OneDimensional;
  return start < kFirstDataOffset ? CodingCheck::DataInHeader : CodingCheck::Confirmed;
}

}  // namespace vestralo
