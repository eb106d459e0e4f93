// The journal's text: its first line, and the form of the lines that stand for an adopted file.
// Only the form lives here; what a line means to an undo is the undo's business.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vestralo {

/// What every journal begins with, whatever its version: no journal is ever taken for a fax file.
inline constexpr std::string_view kJournalMark = "vestralo-journal ";
/// The first line of the journals that this version writes: "adopt" lines, each followed by the
/// "after" line of its file once the file's writes are done, and the "undo" and "undone" lines
/// of the undos.
inline constexpr std::string_view kJournalHeader = "vestralo-journal 3\n";
/// The first line of the journals of the second version, whose undos recorded nothing.
inline constexpr std::string_view kJournalHeaderSecond = "vestralo-journal 2\n";
/// The first line of the journals of the first version, which wrote "adopt" lines only.
inline constexpr std::string_view kJournalHeaderFirst = "vestralo-journal 1\n";
/// What a run appends to a last line that an earlier run was killed while writing, so that the
/// line is told from a damaged one: no whole line ends so.
inline constexpr std::string_view kCutShortMark = " cut-short\n";

/// A file's modification time, since 1970-01-01 00:00:00 UTC.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;  // 0 to 999 999 999
  bool operator==(const FileTime&) const = default;
};

/// One rewritten position (1-based): what it held before the run (0 past the file's end) and
/// after.
struct RecordedByte {
  std::int32_t position = 0;
  std::uint8_t old_byte = 0;
  std::uint8_t new_byte = 0;
  bool operator==(const RecordedByte&) const = default;
};

/// The rewritten positions of a line, in the order they were written; an adoption rewrites at
/// most the three header bytes, so a line holds at most three.
class RecordedBytes {
 public:
  static constexpr std::size_t kMost = 3;

  /// False, with nothing added, when the list is full.
  bool Add(const RecordedByte& recorded) {
    if (count_ == kMost) return false;
    items_[count_++] = recorded;
    return true;
  }
  void Clear() { count_ = 0; }
  std::span<const RecordedByte> view() const { return {items_.data(), count_}; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const RecordedByte& operator[](std::size_t index) const { return items_[index]; }
  auto begin() const { return view().begin(); }
  auto end() const { return view().end(); }
  bool operator==(const RecordedBytes& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  std::array<RecordedByte, kMost> items_{};
  std::size_t count_ = 0;
};

/// An "adopt" line: the file, its identity, size and time before the run, and the bytes the
/// run is about to rewrite. It is on the disk before the first of them is written.
struct JournalEntry {
  std::string host_path;  // whole and plain: see IsPlainHostPath
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  FileTime mtime;
  RecordedBytes bytes;
  bool operator==(const JournalEntry&) const = default;
};

/// An "after" line: the time that the file of the "adopt" line before it has once its writes
/// are done, so that an undo can tell a later change from its own run's.
struct AfterWrites {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileTime mtime;
  bool operator==(const AfterWrites&) const = default;
};

/// An "undo" line: an undo is about to put back the bytes of the file of the "adopt" line with
/// the number, which has the time then.
struct UndoStarted {
  std::uint64_t line = 0;
  FileTime mtime;
  bool operator==(const UndoStarted&) const = default;
};

/// An "undone" line, right after the "undo" line of its file: the time that the undo's writes
/// gave the file, so that a second undo can tell them from a later change.
struct UndoWrote {
  std::uint64_t line = 0;
  FileTime mtime;
  bool operator==(const UndoWrote&) const = default;
};

using JournalLine = std::variant<JournalEntry, AfterWrites, UndoStarted, UndoWrote>;

/// Appends the line, newline included, to `text`. Fields are separated by one blank; the path is
/// escaped so that it holds no blank; the line ends with the CRC-32 of what precedes " crc=".
/// Numbers are written in one way only, so that every line that reads is the line written.
void AppendJournalLine(const JournalEntry& entry, std::string& text);
void AppendJournalLine(const AfterWrites& after, std::string& text);
void AppendJournalLine(const UndoStarted& undo, std::string& text);
void AppendJournalLine(const UndoWrote& undone, std::string& text);
/// The line (without its newline) in the form that `AppendJournalLine` writes, or nothing for
/// any other text, one with a check sum that does not match among them. The check sum finds
/// damage; it proves nothing about who wrote the line. An "adopt" line's path is any path that
/// holds no NUL: whether the host can take it is the reader's to judge.
std::optional<JournalLine> ParseJournalLine(std::string_view line);

/// The path with every byte outside "!" to "~", and "%" itself, written as "%" and two
/// upper-case hex digits: no blank, no newline, no byte from 80h up, and every path comes back
/// unchanged. Escaping appends to `text`.
void AppendEscapedPath(std::string_view path, std::string& text);
std::string EscapePath(std::string_view path);
/// The path of an escaped text, or nothing for a text that `EscapePath` does not write: a byte
/// escaped that needs none, a lower-case digit, a cut escape, and "%00", since no host path
/// holds a NUL.
std::optional<std::string> UnescapePath(std::string_view text);

}  // namespace vestralo
