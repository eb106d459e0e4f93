#include "fax/t4/coding_check.h"

#include <algorithm>
#include <array>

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
  CodingChecker checker;
  return checker.Check(sample, data_start);
}

CodingCheck CodingChecker::Check(std::span<const std::uint8_t> sample, std::size_t* data_start) {
  if (sample.size() > kCodingCheckSampleLimit) sample = sample.first(kCodingCheckSampleLimit);
  if (BeginsWithTiffSignature(sample)) return CodingCheck::TiffFile;

  // Both codings of a bit order read the same lines, one per end-of-line code, so they go in
  // step, and the first to reach kDecisiveGoodLines good lines ends the lines that count.
  std::size_t end_bit = sample.size() * 8;
  for (std::size_t pair = 0; pair < 2; ++pair) {
    const t4::BitSource bits(sample, pair == 0 ? t4::BitOrder::MsbFirst : t4::BitOrder::LsbFirst);
    t4::FindEols(bits, eols_[pair]);
    t4::LineReader& mr = readings_[2 * pair];
    t4::LineReader& mh = readings_[2 * pair + 1];
    mr.Start(bits, eols_[pair]);
    mh.Start(bits, eols_[pair]);
    while (!mr.done() && mr.next_eol_bit() < end_bit) {
      mr.ReadLine();
      mh.ReadLine();
      if (mr.summary().good_lines >= kDecisiveGoodLines ||
          mh.summary().good_lines >= kDecisiveGoodLines) {
        end_bit = mr.next_eol_bit();
        break;
      }
    }
  }
  std::array<t4::ReadingSummary, 4> summaries;
  for (std::size_t i = 0; i < readings_.size(); ++i) {
    summaries[i] = t4::SummarizeGoodLines(readings_[i].good_lines(), end_bit);
  }

  std::size_t best = summaries.size();
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    // Entries i and i ^ 1 are the two codings of one bit order.
    if (Stands(summaries[i], summaries[i ^ 1]) &&
        (best == summaries.size() || summaries[i].good_lines > summaries[best].good_lines)) {
      best = i;
    }
  }
  if (best == summaries.size()) return CodingCheck::NoGroup3Data;

  const std::size_t start = (*summaries[best].first_good_eol_bit - t4::kEolZeros) / 8;
  if (data_start != nullptr) *data_start = start;
  // Odd entries are the MH readings.
  if (best % 2 == 1) return CodingCheck::OneDimensional;
  return start < kFirstDataOffset ? CodingCheck::DataInHeader : CodingCheck::Confirmed;
}

}  // namespace vestralo
