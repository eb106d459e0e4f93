// The console writer: every line of the report goes through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fax/report.h"
#include "platform/platform.h"

namespace vestralo {

/// `Screen` when standard output is a terminal, else `Stream`; fixed at the start of the run.
enum class OutputKind { Screen, Stream };

class Console {
 public:
  static constexpr int kWidth = 80;

  /// With `records`, standard output carries the records written with `WriteRecord` in place
  /// of the report: every item of the report, and every direct write, is dropped.
  explicit Console(Platform& platform, bool records = false);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Prints the text as one item: a line end first when the item does not fit on a line that
  /// already holds something, then its bytes, then a line end for `LineEnd`.
  void PrintText(std::string_view text, Ending ending);
  /// Prints the number's text and one blank as one item, on the same line.
  void PrintNumber(float number);
  /// Writes the bytes right after what stands on the line, with no fit rule (no line end before
  /// them, whatever the column): the break text, the key prompt and the fatal message.
  void WriteDirect(std::string_view bytes);
  /// A line end written the same way.
  void DirectLineEnd();
  /// Writes the bytes as they stand, held like the report's items, where the console carries
  /// records.
  void WriteRecord(std::string_view bytes);
  /// Hands all held output to standard output.
  void Flush();
  /// Whether standard output carries records in place of the report.
  bool carries_records() const { return records_; }
  /// The host error of the first write to standard output that lost output, 0 while none did.
  int lost_error() const { return lost_error_; }

 private:
  void Put(std::string_view bytes);
  void PutLineEnd();
  /// Reads the clock and hands the held output on once there is much of it or it has waited
  /// long; `held_from_now` when what is held began with the item just put.
  void FlushWhenHeldLong(bool held_from_now);

  Platform& platform_;
  OutputKind kind_;
  bool records_;
  std::vector<std::string> high_glyphs_;  // the screen's own for 80h to FFh, when it has its own
  int column_ = 0;                        // characters since the last line end
  int screen_column_ = 0;  // where the cursor stands on its row, for the wrap past column 80
  std::string held_;
  std::int64_t held_since_ = 0;
  std::size_t clock_due_ = 0;  // the size of held output at which the clock is read again
  int lost_error_ = 0;
};

}  // namespace vestralo
