// A strict decoder of T.4 Group 3 data, for judging whether bytes are one-dimensional (MH) or
// two-dimensional (MR) coded. It is no general fax decoder: it reads lines between end-of-line
// codes, and a line counts only when it decodes with no invalid code to exactly one of the
// T.4 page widths and an end-of-line code follows at once. That last test is what tells the two
// codings apart; lenient decoders (libtiff's) take white MH lines as MR lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vestralo::t4 {

/// The order of the bits in each byte: MSB-first (TIFF FillOrder 1, what most files hold) or
/// LSB-first (FillOrder 2, as fax modems send).
enum class BitOrder : std::uint8_t { MsbFirst, LsbFirst };

/// The two ways of reading Group 3 data: MH (each line one-dimensional) or MR (a tag bit after
/// each end-of-line code, 1 for a one-dimensional line, 0 for a two-dimensional one).
enum class Coding : std::uint8_t { OneDimensional, TwoDimensional };

/// The bits of a byte range, read in one bit order. Never reads outside the range.
class BitSource {
 public:
  BitSource(std::span<const std::uint8_t> bytes, BitOrder order);

  /// Number of bits.
  std::size_t size() const { return size_; }
  /// The 64 bits from bit `pos` on, the first of them the most significant; bits past the end
  /// read as 0. At least the first 57 are the data's bits wherever the data has them.
  std::uint64_t Peek(std::size_t pos) const {
    if (pos >= size_) return 0;
    const std::size_t byte = pos / 8;
    std::uint64_t word = 0;
    if (byte + 8 <= bytes_.size()) {
      std::memcpy(&word, bytes_.data() + byte, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
      for (std::size_t k = 0; k < 8; ++k) {
        word <<= 8;
        if (byte + k < bytes_.size()) word |= bytes_[byte + k];
      }
    }
    if (reversed_) word = ReverseBitsInBytes(word);
    return word << (pos % 8);
  }
  /// Number of 0 bits from `pos` on before the next 1 bit; `size() - pos` when no 1 bit follows.
  std::size_t ZeroRun(std::size_t pos) const;

 private:
  // Reverses the order of the bits within each byte of the word.
  static std::uint64_t ReverseBitsInBytes(std::uint64_t word) {
    word = ((word >> 1) & 0x5555555555555555U) | ((word & 0x5555555555555555U) << 1);
    word = ((word >> 2) & 0x3333333333333333U) | ((word & 0x3333333333333333U) << 2);
    word = ((word >> 4) & 0x0F0F0F0F0F0F0F0FU) | ((word & 0x0F0F0F0F0F0F0F0FU) << 4);
    return word;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t size_;
  bool reversed_;
};

/// Bits of the 0 run of an end-of-line code; the code is eleven or more 0 bits and a 1 bit.
inline constexpr int kEolZeros = 11;

/// The position of the 1 bit that ends the first end-of-line code whose last eleven 0 bits lie
/// at or after `from`; none when the bits hold no such code.
std::optional<std::size_t> FindEol(const BitSource& bits, std::size_t from);

/// The positions of the 1 bits of all end-of-line codes, ascending: FindEol from 0, and from
/// each one on after the one before. A valid line holds no run of eleven 0 bits (T.4 makes the
/// end-of-line code unique), so each line of a reading lies between two neighbours of this list.
std::vector<std::size_t> FindEols(const BitSource& bits);
/// The same positions, into `eols` in place of what it held; its storage is kept.
void FindEols(const BitSource& bits, std::vector<std::size_t>& eols);

/// One line of a reading, as the reading's observer gets it.
struct DecodedLine {
  /// Position of the 1 bit of the end-of-line code that begins the line.
  std::size_t eol_bit = 0;
  /// Decoded with no invalid code to a T.4 page width, and an end-of-line code follows at once.
  bool good = false;
  /// MH reading: always; MR reading: the tag bit was 1.
  bool one_dimensional = true;
  /// Of a good line: its width, and its changing elements (T.4 section 4.2.1.3.1), ascending:
  /// the first pel of each run after the first, so pels [0, changes[0]) are white,
  /// [changes[0], changes[1]) black, and so on to the width.
  int width = 0;
  std::span<const int> changes;
};

/// A good line of a reading: where its end-of-line code ends, and how many good lines in a row
/// end with it.
struct GoodLine {
  std::size_t eol_bit = 0;
  int run = 0;
};

/// What a reading found.
struct ReadingSummary {
  int lines = 0;
  int good_lines = 0;
  /// The most good lines in a row.
  int longest_good_run = 0;
  /// The end-of-line code that begins the first good line: the position of its 1 bit.
  std::optional<std::size_t> first_good_eol_bit;
};

/// The summary of the good lines that begin before `end_bit` (`lines` stays 0: bad lines are
/// not in the list).
ReadingSummary SummarizeGoodLines(std::span<const GoodLine> good_lines, std::size_t end_bit);

/// Reads the lines of `bits` in one coding, one after another: after each end-of-line code
/// (and, for MR, its tag bit) one line, which counts as good only when it decodes with no
/// invalid code to exactly a T.4 page width and an end-of-line code follows at once (0 fill
/// bits before it allowed). A two-dimensional line counts as good only when the line before it
/// was good (it is coded against it). After a line that is not good the reading goes on at the
/// next end-of-line code after that line's start. The last line, with no end-of-line code
/// after it, is cut off and never good. So every reading has one line per end-of-line code,
/// and no line is decoded past the next one: the work is linear in the number of bits.
class LineReader {
 public:
  /// A reader of that coding that reads nothing until `Start`.
  explicit LineReader(Coding coding) : coding_(coding) {}
  /// `eols` must be FindEols(bits); both must outlive the reading.
  LineReader(const BitSource& bits, std::span<const std::size_t> eols, Coding coding)
      : LineReader(coding) {
    Start(bits, eols);
  }

  /// Starts a reading of `bits` from its first line, as a new reader would; the storage of the
  /// lines read before is kept, so that reading sample after sample allocates nothing once it has
  /// grown to what the largest of them needs. `eols` must be FindEols(bits); both must outlive
  /// the reading.
  void Start(const BitSource& bits, std::span<const std::size_t> eols);

  /// Whether every line has been read.
  bool done() const { return next_ >= eols_.size(); }
  /// The 1 bit of the end-of-line code that begins the next line (the number of bits when
  /// done).
  std::size_t next_eol_bit() const { return done() ? bits_->size() : eols_[next_]; }
  /// Reads the next line; not when done. The span of changing elements of the line stays valid
  /// until the next call.
  const DecodedLine& ReadLine();

  const ReadingSummary& summary() const { return summary_; }
  const std::vector<GoodLine>& good_lines() const { return good_lines_; }

 private:
  const BitSource* bits_ = nullptr;
  std::span<const std::size_t> eols_;
  Coding coding_;
  std::size_t next_ = 0;
  ReadingSummary summary_;
  std::vector<GoodLine> good_lines_;
  int run_ = 0;
  DecodedLine line_;
  // Changing elements of the reference line (followed by three entries of its width, the
  // imaginary changing elements past the end) and of the line being decoded.
  std::vector<int> reference_;
  std::vector<int> current_;
  bool have_reference_ = false;
  int reference_width_ = 0;
};

/// Reads all the lines of `bits` in one coding, or the first `max_good_lines` good ones when
/// that is above 0; `observer`, when given, sees each line.
ReadingSummary ReadLines(const BitSource& bits, Coding coding,
                         const std::function<void(const DecodedLine&)>& observer = {},
                         int max_good_lines = 0);

}  // namespace vestralo::t4
