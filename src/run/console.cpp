#include "run/console.h"

#include "run/cp437.h"
#include "run/number_text.h"

namespace vestralo {

namespace {

// Output waits at most about this long before it is written, so a person watching the report
// on a terminal or through a pipe never waits long; holding it at all saves a system call per
// item on directories of many small files.
constexpr std::int64_t kHoldMillis = 100;
constexpr std::size_t kHoldBytes = std::size_t{64} * 1024;
// The items of one line come within moments of each other (a file's progress dots all come from
// one sampled block, read before the first of them), so the clock is read at every line end and
// otherwise once this many bytes more are held: a file's dots cost one reading, not one each.
constexpr std::size_t kClockBytes = 64;

}  // namespace

Console::Console(Platform& platform, bool records)
    : platform_(platform),
      kind_(platform.StdoutIsTerminal() ? OutputKind::Screen : OutputKind::Stream),
      records_(records) {
  if (kind_ == OutputKind::Screen) high_glyphs_ = platform.HighScreenGlyphs();
}

Console::~Console() { Flush(); }

void Console::PrintText(std::string_view text, Ending ending) {
  int length = static_cast<int>(text.size());
  if (column_ != 0 && column_ + length > kWidth) PutLineEnd();
  Put(text);
  column_ += length;
  if (ending == Ending::LineEnd) PutLineEnd();
}

void Console::PrintNumber(float number) { PrintText(NumberText(number) + " ", Ending::SameLine); }

void Console::WriteDirect(std::string_view bytes) {
  Put(bytes);
  column_ += static_cast<int>(bytes.size());
}

void Console::DirectLineEnd() { PutLineEnd(); }

void Console::Flush() {
  if (held_.empty()) return;
  int error = platform_.WriteStdout(held_);
  if (lost_error_ == 0) lost_error_ = error;
  held_.clear();
}

void Console::WriteRecord(std::string_view bytes) {
  bool was_empty = held_.empty();
  held_ += bytes;
  FlushWhenHeldLong(was_empty);
}

void Console::Put(std::string_view bytes) {
  if (records_) return;
  bool was_empty = held_.empty();
  if (kind_ == OutputKind::Stream) {
    // A line break inside an item still ends its line the way the report's lines end.
    for (char byte : bytes) {
      if (byte == '\r' || byte == '\n') {
        held_ += "\r\n";
      } else {
        held_ += byte;
      }
    }
  } else {
    for (char byte : bytes) {
      // The terminal may be wider than the report: a row ends after 80 characters all the
      // same, and a line end right after the 80th still advances only one row.
      if (screen_column_ == kWidth) {
        held_ += "\r\n";
        screen_column_ = 0;
      }
      // Control bytes keep their code page 437 glyphs on every screen.
      auto value = static_cast<unsigned char>(byte);
      held_ += value >= 0x80 && !high_glyphs_.empty() ? std::string_view(high_glyphs_[value - 0x80])
                                                      : Cp437Glyph(value);
      ++screen_column_;
    }
  }
  if (was_empty || held_.size() >= clock_due_) FlushWhenHeldLong(was_empty);
}

void Console::PutLineEnd() {
  if (records_) return;
  bool was_empty = held_.empty();
  held_ += "\r\n";
  column_ = 0;
  screen_column_ = 0;
  FlushWhenHeldLong(was_empty);
}

void Console::FlushWhenHeldLong(bool held_from_now) {
  std::int64_t now = platform_.MonotonicMillis();
  if (held_from_now) held_since_ = now;
  clock_due_ = held_.size() + kClockBytes;
  if (held_.size() >= kHoldBytes || now - held_since_ >= kHoldMillis) Flush();
}

}  // namespace vestralo
