#include "fax/t4/decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "fax/t4/codes.h"

namespace vestralo::t4 {

namespace {

// Peek guarantees this many bits of the data.
constexpr std::size_t kPeekBits = 57;

// How a line or a part of it ended.
enum class Step : std::uint8_t {
  Done,     // decoded as far as asked
  AtZeros,  // eight or more 0 bits (or the segment's end) before the first codeword of a run:
            // the end of the line if only fill and the end-of-line code follow
  Invalid,  // an invalid code, a run out of range, or a code that runs past the segment
};

// The bits of one line, from a position up to `end`, where the eleven 0 bits of the end-of-line
// code after it begin. It keeps the next bits at hand, so that most codes need no Peek.
class Cursor {
 public:
  Cursor(const BitSource& bits, std::size_t pos, std::size_t end)
      : bits_(bits), pos_(pos), end_(end), window_(bits.Peek(pos)) {}

  std::size_t pos() const { return pos_; }
  /// Bits left before the end (0 once past it).
  std::size_t left() const { return pos_ < end_ ? end_ - pos_ : 0; }
  /// The next bits, the first most significant; at least 16 of them valid.
  std::uint64_t Next() {
    if (valid_ < 16) {
      window_ = bits_.Peek(pos_);
      valid_ = kPeekBits;
    }
    return window_;
  }
  /// Moves on by n (at most 16) bits.
  void Skip(unsigned n) {
    pos_ += n;
    window_ <<= n;
    valid_ -= n;
  }

 private:
  const BitSource& bits_;
  std::size_t pos_;
  std::size_t end_;
  std::uint64_t window_;
  std::size_t valid_ = kPeekBits;
};

// Decodes one run of `color` (make-up codes, then a terminating code); no code may reach past
// the end.
Step DecodeRun(Cursor& in, Color color, int& run) {
  run = 0;
  bool started = false;
  for (;;) {
    const std::uint64_t next = in.left() > 0 ? in.Next() : 0;
    if ((next >> 56) == 0) return started ? Step::Invalid : Step::AtZeros;
    const RunEntry entry = LookupRun(color, static_cast<unsigned>(next >> (64 - kRunLookupBits)));
    if (entry.length == 0 || entry.length > in.left()) return Step::Invalid;
    in.Skip(entry.length);
    run += entry.run;
    if (run > kMaxPageWidth) return Step::Invalid;
    if (!entry.makeup) return Step::Done;
    started = true;
  }
}

// Whether only 0 bits lie from `pos` up to the end-of-line code's 1 bit at `next_eol`.
bool OnlyFillBefore(const BitSource& bits, std::size_t pos, std::size_t next_eol) {
  return bits.ZeroRun(pos) == next_eol - pos;
}

// Records a changing element; one at the same place as the last cancels it (a run of length 0).
void AddChange(std::vector<int>& changes, int at) {
  if (!changes.empty() && changes.back() == at) {
    changes.pop_back();
  } else {
    changes.push_back(at);
  }
}

// The bits of one line: from `pos` to `end`, where the eleven 0 bits of the end-of-line code
// whose 1 bit is at `next_eol` begin.
struct Segment {
  std::size_t pos;
  std::size_t end;
  std::size_t next_eol;
};

struct LineEnd {
  bool good = false;
  int width = 0;
};

// A one-dimensional line: white and black runs until fill and the end-of-line code.
LineEnd DecodeOneDimensional(const BitSource& bits, Segment line, std::vector<int>& changes) {
  changes.clear();
  Cursor in(bits, line.pos, line.end);
  int a0 = 0;
  Color color = Color::White;
  for (;;) {
    int run = 0;
    const Step step = DecodeRun(in, color, run);
    if (step == Step::AtZeros) {
      if (!IsPageWidth(a0) || !OnlyFillBefore(bits, in.pos(), line.next_eol)) return {};
      while (!changes.empty() && changes.back() >= a0) changes.pop_back();
      return {true, a0};
    }
    if (step != Step::Done) return {};
    a0 += run;
    if (a0 > kMaxPageWidth) return {};
    AddChange(changes, a0);
    color = Other(color);
  }
}

// A two-dimensional line, coded against `reference` (its changing elements, then three entries
// `width`), T.4 section 4.2.1.3.
LineEnd DecodeTwoDimensional(const BitSource& bits, Segment line, const std::vector<int>& reference,
                             int width, std::vector<int>& changes) {
  changes.clear();
  Cursor in(bits, line.pos, line.end);
  int a0 = -1;  // the imaginary white element before the line
  Color color = Color::White;
  std::size_t i = 0;  // index of b1 in the reference line
  while (a0 < width) {
    // b1: the first changing element of the reference line right of a0 and of the colour
    // opposite to a0's; even entries turn to black, odd ones to white.
    const std::size_t parity = color == Color::White ? 0 : 1;
    while (i > 0 && reference[i - 1] > a0) --i;
    while (reference[i] <= a0 || (i & 1U) != parity) ++i;
    const int b1 = reference[i];
    const int b2 = reference[i + 1];

    if (in.left() == 0) return {};
    const ModeEntry entry = LookupMode(static_cast<unsigned>(in.Next() >> (64 - kModeLookupBits)));
    if (entry.length == 0 || entry.length > in.left()) return {};
    in.Skip(entry.length);

    if (entry.mode == Mode::Pass) {
      if (b2 >= width) return {};
      a0 = b2;
    } else if (entry.mode == Mode::Horizontal) {
      int run1 = 0;
      int run2 = 0;
      if (DecodeRun(in, color, run1) != Step::Done) return {};
      if (DecodeRun(in, Other(color), run2) != Step::Done) return {};
      const int start = std::max(a0, 0);
      const int a1 = start + run1;
      const int a2 = a1 + run2;
      // Only the first run of a line may be empty, and the second only when the line ends.
      if (a2 > width || (run1 == 0 && a0 >= 0) || (run2 == 0 && a1 != width)) return {};
      if (a1 < width) changes.push_back(a1);
      if (a2 < width) changes.push_back(a2);
      a0 = a2;
    } else {
      const int a1 = b1 + VerticalOffset(entry.mode);
      if (a1 > width || (a0 < 0 ? a1 < 0 : a1 <= a0)) return {};
      if (a1 < width) changes.push_back(a1);
      a0 = a1;
      color = Other(color);
    }
  }
  if (!OnlyFillBefore(bits, in.pos(), line.next_eol)) return {};
  return {true, width};
}

}  // namespace

BitSource::BitSource(std::span<const std::uint8_t> bytes, BitOrder order)
    : bytes_(bytes), size_(bytes.size() * 8), reversed_(order == BitOrder::LsbFirst) {}

std::size_t BitSource::ZeroRun(std::size_t pos) const {
  std::size_t zeros = 0;
  while (pos + zeros < size_) {
    const std::uint64_t next = Peek(pos + zeros);
    const auto leading = static_cast<std::size_t>(std::countl_zero(next));
    if (leading < kPeekBits) return std::min(zeros + leading, size_ - pos);
    zeros += kPeekBits;
  }
  return size_ - pos;
}

namespace {

// Bit 63 - j is set when bits j to j + 10 of `word` are 0 and bit j + 11 is 1, for the places
// j that lie within the 57 bits that Peek guarantees.
constexpr std::size_t kEolStarts = kPeekBits - kEolZeros;

std::uint64_t EolsInWindow(std::uint64_t word) {
  constexpr std::uint64_t kStartMask = ~std::uint64_t{0} << (64 - kEolStarts);
  std::uint64_t zeros = ~word;  // bit 63 - j: bit j is 0
  zeros &= zeros << 1;          // bits j, j + 1
  zeros &= zeros << 2;          // j to j + 3
  zeros &= zeros << 4;          // j to j + 7
  zeros &= zeros << 3;          // j to j + 10
  return zeros & (word << kEolZeros) & kStartMask;
}

}  // namespace

std::optional<std::size_t> FindEol(const BitSource& bits, std::size_t from) {
  for (std::size_t pos = from; pos + kEolZeros + 1 <= bits.size(); pos += kEolStarts) {
    const std::uint64_t found = EolsInWindow(bits.Peek(pos));
    if (found != 0) return pos + static_cast<std::size_t>(std::countl_zero(found)) + kEolZeros;
  }
  return std::nullopt;
}

std::vector<std::size_t> FindEols(const BitSource& bits) {
  std::vector<std::size_t> eols;
  FindEols(bits, eols);
  return eols;
}

void FindEols(const BitSource& bits, std::vector<std::size_t>& eols) {
  eols.clear();
  for (std::size_t pos = 0; pos + kEolZeros + 1 <= bits.size(); pos += kEolStarts) {
    std::uint64_t found = EolsInWindow(bits.Peek(pos));
    while (found != 0) {
      const auto j = static_cast<std::size_t>(std::countl_zero(found));
      eols.push_back(pos + j + kEolZeros);
      found &= ~(std::uint64_t{1} << (63 - j));
    }
  }
}

ReadingSummary SummarizeGoodLines(std::span<const GoodLine> good_lines, std::size_t end_bit) {
  ReadingSummary summary;
  for (const GoodLine& line : good_lines) {
    if (line.eol_bit >= end_bit) break;
    ++summary.good_lines;
    summary.longest_good_run = std::max(summary.longest_good_run, line.run);
    if (!summary.first_good_eol_bit) summary.first_good_eol_bit = line.eol_bit;
  }
  return summary;
}

void LineReader::Start(const BitSource& bits, std::span<const std::size_t> eols) {
  bits_ = &bits;
  eols_ = eols;
  next_ = 0;
  summary_ = {};
  good_lines_.clear();
  run_ = 0;
  line_ = {};
  reference_.clear();
  current_.clear();
  have_reference_ = false;
  reference_width_ = 0;
}

const DecodedLine& LineReader::ReadLine() {
  const std::size_t eol = eols_[next_];
  const std::size_t line_start = eol + 1;
  bool one_dimensional = true;
  LineEnd end;
  if (next_ + 1 < eols_.size()) {
    const std::size_t next_eol = eols_[next_ + 1];
    Segment line{line_start, next_eol - kEolZeros, next_eol};
    if (coding_ == Coding::TwoDimensional) {
      one_dimensional = (bits_->Peek(line.pos) >> 63) != 0;
      ++line.pos;
    }
    if (line.pos > line.end) {
      // no room for a line: an empty one, not good
    } else if (one_dimensional) {
      end = DecodeOneDimensional(*bits_, line, current_);
    } else if (have_reference_) {
      end = DecodeTwoDimensional(*bits_, line, reference_, reference_width_, current_);
    }
  }
  ++next_;

  ++summary_.lines;
  if (end.good) {
    ++summary_.good_lines;
    summary_.longest_good_run = std::max(summary_.longest_good_run, ++run_);
    if (!summary_.first_good_eol_bit) summary_.first_good_eol_bit = eol;
    good_lines_.push_back({eol, run_});
  } else {
    run_ = 0;
  }

  // The line keeps its changing elements in `reference_` from here on: the next line is coded
  // against it.
  have_reference_ = end.good;
  if (end.good) {
    std::swap(reference_, current_);
    reference_width_ = end.width;
  }
  line_ = DecodedLine{};
  line_.eol_bit = eol;
  line_.good = end.good;
  line_.one_dimensional = one_dimensional;
  if (end.good) {
    const std::size_t changes = reference_.size();
    reference_.insert(reference_.end(), 3, end.width);
    line_.width = end.width;
    line_.changes = std::span<const int>(reference_.data(), changes);
  }
  return line_;
}

ReadingSummary ReadLines(const BitSource& bits, Coding coding,
                         const std::function<void(const DecodedLine&)>& observer,
                         int max_good_lines) {
  const std::vector<std::size_t> eols = FindEols(bits);
  LineReader reader(bits, eols, coding);
  while (!reader.done() && (max_good_lines <= 0 || reader.summary().good_lines < max_good_lines)) {
    const DecodedLine& line = reader.ReadLine();
    if (observer) observer(line);
  }
  return reader.summary();
}

}  // namespace vestralo::t4
