// The adoption journal: for every file a run adopts, one line written to the disk before the
// file's header is touched, holding what it takes to put the file back as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_channel.h"
#include "files/found_file.h"
#include "platform/platform.h"

namespace vestralo {

/// The first line of every journal; a file that starts otherwise is not one.
inline constexpr std::string_view kJournalHeader = "vestralo-journal 1\n";

/// A header byte that the adoption is about to write, at its 1-based position.
struct Rewrite {
  std::int32_t position = 0;
  std::uint8_t byte = 0;
};

/// One rewritten position: what it held before the run (0 past the file's end) and after.
struct RecordedByte {
  std::int32_t position = 0;
  std::uint8_t old_byte = 0;
  std::uint8_t new_byte = 0;
};

/// One journal line: the file, its facts before the run and the bytes the run rewrote, in the
/// order it wrote them.
struct JournalEntry {
  std::string host_path;  // absolute
  FileFacts before;
  std::vector<RecordedByte> bytes;
};

/// The journal line of the entry, newline included. Fields are separated by one blank; the path
/// is escaped so that it holds no blank; the line ends with the CRC-32 of what precedes it.
std::string FormatJournalLine(const JournalEntry& entry);
/// The entry of a line (without its newline), or nothing for a line that fails its checksum or
/// is not in the form that `FormatJournalLine` writes.
std::optional<JournalEntry> ParseJournalLine(std::string_view line);

/// The path with every byte outside "!" to "~", and "%" itself, written as "%" and two hex
/// digits: no blank, no newline, no byte from 80h up, and every path comes back unchanged.
std::string EscapePath(std::string_view path);
std::optional<std::string> UnescapePath(std::string_view text);

/// A journal open for a run: created when absent, locked against other runs and undos for as
/// long as it is open.
class Journal {
 public:
  /// Opens the journal, or says in `problem` (words for a message about the journal's path) why
  /// it cannot be used: it cannot be created or written, it is a directory, a symbolic link or
  /// anything but a regular file, another run holds it, or it is not a journal. A journal whose
  /// last line was cut short gets its newline, so that the next line stands on its own.
  static std::optional<Journal> Open(Platform& platform, const std::string& path,
                                     std::string& problem);
  ~Journal();
  Journal(Journal&& other) noexcept;
  Journal& operator=(Journal&&) = delete;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// Whether the file that the search found is the journal itself, which is never checked; a
  /// file whose host path cannot be worked out is not.
  bool Holds(const FoundFile& file) const;
  /// Writes the line of the file open on the channel, with the rewrites about to be made, and
  /// waits until it is on the disk. A failure is raised, with the journal's path, as the error
  /// number of a failed write (61 for a full disk); the file is not touched then.
  void Record(ChannelTable& channels, int channel, std::span<const Rewrite> rewrites);

 private:
  Journal(Platform& platform, std::string path, int handle, FileFacts facts)
      : platform_(platform), path_(std::move(path)), handle_(handle), facts_(facts) {}

  Platform& platform_;
  std::string path_;
  int handle_;
  FileFacts facts_;
};

/// What a journal holds, read in one pass.
struct JournalContents {
  std::vector<JournalEntry> entries;      // in the order of the lines
  std::vector<std::size_t> broken_lines;  // 1-based numbers of the lines that were ignored
};

/// Reads the journal without changing it, or says in `problem` (as `Journal::Open` does) why it
/// cannot be read: it is no regular file, a run holds it, or it is not a journal.
std::optional<JournalContents> ReadJournal(Platform& platform, const std::string& path,
                                           std::string& problem);

}  // namespace vestralo
