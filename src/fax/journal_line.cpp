/*
 * Turns the four kinds of journal line into text and back. Each writer notes where its line begins
 * in the caller's string, appends the fields in a fixed order and lets `EndLine` seal the line
 * with a check sum. `ParseJournalLine` picks a parser by the first word; that parser takes the
 * fields off the front of a `LineReader` in the same order and checks the sum last. The readers
 * refuse other spellings of the same value, so a change to a field's form or place must be made in
 * the writer and the parser together.
 */
#include "fax/journal_line.h"

#include <zlib.h>

#include <charconv>
#include <system_error>

namespace vestralo {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kCrc = " crc=";

// Fills the digits from the right, so leading zeros stay: 10 with two digits gives "0A". `digits`
// may be at most 16, and bits above those digits are dropped.
void AppendHex(std::uint64_t value, int digits, std::string& text) {
  char hex[16];
  for (int i = digits - 1; i >= 0; --i, value >>= 4) hex[i] = kHexDigits[value & 0xF];
  text.append(hex, static_cast<std::size_t>(digits));
}

template <typename Number>
void AppendDecimal(Number value, std::string& text) {
  // A 64-bit number needs at most 20 characters, sign included, so `to_chars` cannot run out of
  // room and its error is not looked at.
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The fraction is padded to nine digits, since `LineReader::Time` takes exactly nine: 5000
// nanoseconds become ".000005000". `nanos` must lie in 0 to 999 999 999; higher digits would be
// lost.
void AppendTime(const FileTime& time, std::string& text) {
  AppendDecimal(time.seconds, text);
  text += '.';
  char nanos[9];
  std::int64_t value = time.nanos;
  for (int i = 8; i >= 0; --i, value /= 10) nanos[i] = static_cast<char>('0' + value % 10);
  text.append(nanos, sizeof nanos);
}

std::uint32_t Checksum(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Appends " crc=" and the check sum of the line from `start` on, and the newline.
void EndLine(std::size_t start, std::string& text) {
  // The sum is taken before " crc=" is appended, so it covers just the body. `start` keeps out
  // whatever the caller's string held before this line.
  std::uint32_t crc = Checksum(std::string_view(text).substr(start));
  text += kCrc;
  AppendHex(crc, 8, text);
  text += '\n';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a line from its front, field by field, in the one form that the line is written in.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  // Takes the text off the front only on a match; on a mismatch the reader stays where it was,
  // which lets `ReadBytes` probe for a comma.
  bool Literal(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  // Decimal digits without a leading zero (but "0" itself), or with `negative_too` a "-" and
  // digits that are not "0".
  template <typename Number>
  bool Decimal(Number& value, bool negative_too = false) {
    std::size_t sign = negative_too && rest_.starts_with('-') ? 1 : 0;
    std::size_t end = sign;
    while (end < rest_.size() && IsDigit(rest_[end])) ++end;
    std::size_t digits = end - sign;
    // Refuses second spellings of a number: "07", "-0" and "-5" without `negative_too` all fail,
    // while "0" passes. The test for no digits comes first, so that `rest_[sign]` exists.
    if (digits == 0 || (rest_[sign] == '0' && (digits > 1 || sign == 1))) return false;
    auto [stop, error] = std::from_chars(rest_.data(), rest_.data() + end, value);
    // A number too large for its type ends here, as `from_chars` reports it out of range.
    if (error != std::errc() || stop != rest_.data() + end) return false;
    rest_.remove_prefix(end);
    return true;
  }
  // Exactly `digits` upper-case hex digits.
  bool Hex(int digits, std::uint32_t& value) {
    if (rest_.size() < static_cast<std::size_t>(digits)) return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
      std::size_t digit = kHexDigits.find(rest_[static_cast<std::size_t>(i)]);
      if (digit == std::string_view::npos) return false;
      // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Eight
      // digits fill the 32 bits.
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    rest_.remove_prefix(static_cast<std::size_t>(digits));
    return true;
  }
  bool Byte(std::uint8_t& byte) {
    std::uint32_t value = 0;
    if (!Hex(2, value)) return false;
    byte = static_cast<std::uint8_t>(value);
    return true;
  }
  bool Time(FileTime& time) {
    if (!Decimal(time.seconds, true) || !Literal(".") || rest_.size() < 9) return false;
    time.nanos = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      if (!IsDigit(rest_[i])) return false;
      time.nanos = time.nanos * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(9);
    return true;
  }
  // The text up to the next blank (or the end), taken off the front.
  std::string_view Word() {
    std::string_view word = rest_.substr(0, rest_.find(' '));
    rest_.remove_prefix(word.size());
    return word;
  }
  // The check sum of everything before it, and the end of the line.
  bool Crc(std::string_view line) {
    // What has been taken off so far is the body, so `line` must be the very text the reader was
    // made with, and the reader must stand at " crc=". Anything after the eight digits fails the
    // line.
    std::size_t body = line.size() - rest_.size();
    std::uint32_t crc = 0;
    return Literal(kCrc) && Hex(8, crc) && rest_.empty() && crc == Checksum(line.substr(0, body));
  }

 private:
  std::string_view rest_;
};

bool ReadBytes(LineReader& reader, RecordedBytes& bytes) {
  // The list needs at least one item, and a comma must be followed by another. A fourth item makes
  // `Add` fail, which refuses the whole line rather than dropping the item.
  do {
    RecordedByte recorded;
    if (!reader.Decimal(recorded.position) || recorded.position < 1 || !reader.Literal(":") ||
        !reader.Byte(recorded.old_byte) || !reader.Literal(">") ||
        !reader.Byte(recorded.new_byte) || !bytes.Add(recorded)) {
      return false;
    }
  } while (reader.Literal(","));
  return true;
}

std::optional<JournalLine> ParseAdopt(std::string_view line) {
  LineReader reader(line);
  JournalEntry entry;
  if (!reader.Literal("adopt dev=") || !reader.Decimal(entry.device) || !reader.Literal(" ino=") ||
      !reader.Decimal(entry.inode) || !reader.Literal(" size=") || !reader.Decimal(entry.size) ||
      !reader.Literal(" mtime=") || !reader.Time(entry.mtime) || !reader.Literal(" bytes=") ||
      !ReadBytes(reader, entry.bytes) || !reader.Literal(" path=")) {
    return std::nullopt;
  }
  // An escaped path holds no blank, so the word ends right before " crc=", where `Crc` has to
  // begin.
  std::optional<std::string> path = UnescapePath(reader.Word());
  if (!path || path->empty() || !reader.Crc(line)) return std::nullopt;
  entry.host_path = std::move(*path);
  return entry;
}

std::optional<JournalLine> ParseAfter(std::string_view line) {
  LineReader reader(line);
  AfterWrites after;
  if (!reader.Literal("after dev=") || !reader.Decimal(after.device) || !reader.Literal(" ino=") ||
      !reader.Decimal(after.inode) || !reader.Literal(" mtime=") || !reader.Time(after.mtime) ||
      !reader.Crc(line)) {
    return std::nullopt;
  }
  return after;
}

// An "undo" or "undone" line: the kind's word, the number of the "adopt" line and a time.
template <typename Step>
std::optional<JournalLine> ParseUndoStep(std::string_view kind, std::string_view line) {
  // `kind` is matched together with the " line=" after it, so "undo" cannot pass for the start of
  // "undone".
  LineReader reader(line);
  Step step;
  if (!reader.Literal(kind) || !reader.Literal(" line=") || !reader.Decimal(step.line) ||
      !reader.Literal(" mtime=") || !reader.Time(step.mtime) || !reader.Crc(line)) {
    return std::nullopt;
  }
  return step;
}

void AppendUndoStep(std::string_view kind, std::uint64_t line, const FileTime& mtime,
                    std::string& text) {
  std::size_t start = text.size();
  text += kind;
  text += " line=";
  AppendDecimal(line, text);
  text += " mtime=";
  AppendTime(mtime, text);
  EndLine(start, text);
}

constexpr std::string_view kUndo = "undo";
constexpr std::string_view kUndone = "undone";

}  // namespace

void AppendEscapedPath(std::string_view path, std::string& text) {
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    // "%" is escaped too, or a path that really holds "%20" would come back with a blank. "a b%"
    // becomes "a%20b%25".
    if (byte > ' ' && byte < 0x7F && byte != '%') {
      text += c;
    } else {
      text += '%';
      AppendHex(byte, 2, text);
    }
  }
}

std::string EscapePath(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  AppendEscapedPath(path, text);
  return text;
}

std::optional<std::string> UnescapePath(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= ' ' || byte >= 0x7F) return std::nullopt;
    if (byte != '%') {
      path += text[i];
      continue;
    }
    // Both digits must lie inside the text; a cut "%4" at its end leaves `npos` and is refused.
    std::size_t high = i + 2 < text.size() ? kHexDigits.find(text[i + 1]) : std::string_view::npos;
    std::size_t low =
        high != std::string_view::npos ? kHexDigits.find(text[i + 2]) : std::string_view::npos;
    if (low == std::string_view::npos) return std::nullopt;
    auto value = static_cast<unsigned char>(high << 4 | low);
    // Refuses an escape that the writer would not make: "%41" stands for "A", which is written
    // plain, whereas "%25" and "%20" pass. Each path thus has one escaped form.
    if (value == 0 || (value > ' ' && value < 0x7F && value != '%')) return std::nullopt;
    path += static_cast<char>(value);
    // Skips the two digits; the loop's own step skips the "%".
    i += 2;
  }
  return path;
}

void AppendJournalLine(const JournalEntry& entry, std::string& text) {
  std::size_t start = text.size();
  text += "adopt dev=";
  AppendDecimal(entry.device, text);
  text += " ino=";
  AppendDecimal(entry.inode, text);
  text += " size=";
  AppendDecimal(entry.size, text);
  text += " mtime=";
  AppendTime(entry.mtime, text);
  text += " bytes=";
  for (const RecordedByte& recorded : entry.bytes) {
    // The first item is told by its address, not its value, so the loop must go by reference: a
    // copy would put a comma before the first item too.
    if (&recorded != &entry.bytes[0]) text += ',';
    AppendDecimal(recorded.position, text);
    text += ':';
    AppendHex(recorded.old_byte, 2, text);
    text += '>';
    AppendHex(recorded.new_byte, 2, text);
  }
  text += " path=";
  AppendEscapedPath(entry.host_path, text);
  EndLine(start, text);
}

void AppendJournalLine(const AfterWrites& after, std::string& text) {
  std::size_t start = text.size();
  text += "after dev=";
  AppendDecimal(after.device, text);
  text += " ino=";
  AppendDecimal(after.inode, text);
  text += " mtime=";
  AppendTime(after.mtime, text);
  EndLine(start, text);
}

void AppendJournalLine(const UndoStarted& undo, std::string& text) {
  AppendUndoStep(kUndo, undo.line, undo.mtime, text);
}

void AppendJournalLine(const UndoWrote& undone, std::string& text) {
  AppendUndoStep(kUndone, undone.line, undone.mtime, text);
}

std::optional<JournalLine> ParseJournalLine(std::string_view line) {
  // The blank after each word is part of the test, which keeps "undo " and "undone " apart in
  // whatever order they are tried.
  if (line.starts_with("adopt ")) return ParseAdopt(line);
  if (line.starts_with("after ")) return ParseAfter(line);
  if (line.starts_with("undo ")) return ParseUndoStep<UndoStarted>(kUndo, line);
  if (line.starts_with("undone ")) return ParseUndoStep<UndoWrote>(kUndone, line);
  return std::nullopt;
}

}  // namespace vestralo
