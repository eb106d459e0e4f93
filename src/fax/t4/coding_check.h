// The check of the host option --verify: whether the image data of a file that the coding
// classifier found 2-D coded and unmarked really is two-dimensional T.4 (MR) data, and lies
// clear of the header bytes that the adoption rewrites. It judges the bytes that the classifier
// has already read and does no I/O of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fax/header.h"
#include "fax/t4/decoder.h"

namespace vestralo {

enum class CodingCheck {
  Confirmed,       // MR data confirmed, starts after byte 16, not TIFF: adopt
  TiffFile,        // begins with a TIFF signature
  OneDimensional,  // the data decodes as MH, not MR
  NoGroup3Data,    // neither reading gives enough good lines
  DataInHeader,    // MR data confirmed but it starts at or before byte 16
};

/// The most bytes that `CheckCoding` looks at: the classifier's sample (positions 1 to 25001).
inline constexpr std::size_t kCodingCheckSampleLimit = header::kSampledRange;

/// The 0-based offset at which the data of a file to adopt may start at the earliest: the
/// adoption rewrites 1-based bytes 13, 15 and 16 (0-based 12, 14 and 15), so the data must start
/// after 1-based byte 16.
inline constexpr std::size_t kFirstDataOffset = header::kLastPosition;

/// Judges the sampled leading bytes of a file (at most 25001; bytes past that are not looked
/// at). The first reason that holds is the answer:
///
/// 1. `TiffFile`: the bytes begin "II*" and a 0 byte, or "MM", a 0 byte and "*".
/// 2. The bits are searched for T.4 end-of-line codes (eleven or more 0 bits, then a 1) in both
///    bit orders (MSB-first and LSB-first), and from the first one each bit order is read as
///    MH and as MR lines (t4::LineReader: a good line decodes with no invalid code to exactly a
///    T.4 page width and an end-of-line code follows at once; after a bad line the reading
///    goes on at the next end-of-line code). A reading stands when it has at least 8 good
///    lines, 3 of them in a row, while the other coding in the same bit order has fewer than 8
///    good lines; if readings of both bit orders stand, the one with more good lines counts.
///    No reading stands: `NoGroup3Data`; an MH reading stands: `OneDimensional`.
///    The lines counted are those of the whole sample, except that once some reading has 64
///    good lines only the lines that begin before the end of its 64th count, in every
///    reading. That bounds the cost on real data, where the readings that do not fit have no
///    good lines at all, and it changes no answer there.
/// 3. An MR reading whose data starts before `kFirstDataOffset`: `DataInHeader`. The data
///    start is the byte that holds the first of the eleven 0 bits just before the 1 bit of the
///    end-of-line code that begins the first good line. More 0 bits before those eleven are
///    fill, not image data: the rewrite may turn them into anything without changing what a
///    decoder reads from that end-of-line code on.
/// 4. Otherwise `Confirmed`.
///
/// `data_start` (optional out) gets that 0-based offset whenever a reading stands (the answers
/// `OneDimensional`, `DataInHeader` and `Confirmed`) and is left alone otherwise. The work is
/// linear in the sample's length (well under a millisecond for 25001 bytes on a current
/// machine, see bench/README.md) and never reads outside the sample.
CodingCheck CheckCoding(std::span<const std::uint8_t> sample, std::size_t* data_start = nullptr);

/// `CheckCoding` with its storage kept from one sample to the next: checking the files of a run
/// allocates nothing once the storage has grown to what the largest of them needs.
class CodingChecker {
 public:
  CodingCheck Check(std::span<const std::uint8_t> sample, std::size_t* data_start = nullptr);

 private:
  // The end-of-line codes of each bit order, and its MR and MH readings, MSB-first first.
  std::array<std::vector<std::size_t>, 2> eols_;
  std::array<t4::LineReader, 4> readings_ = {
      t4::LineReader(t4::Coding::TwoDimensional), t4::LineReader(t4::Coding::OneDimensional),
      t4::LineReader(t4::Coding::TwoDimensional), t4::LineReader(t4::Coding::OneDimensional)};
};

}  // namespace vestralo
