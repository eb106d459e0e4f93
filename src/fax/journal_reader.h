// Reading a journal for an undo, line by line: held exclusively from the start of the undo to
// its end, refused unless nobody but its user can have written it, and written to as the undo
// records its own steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fax/journal_line.h"
#include "platform/platform.h"

namespace vestralo {

/// Why the journal holds no time of its own for a file's present time, where it holds none.
enum class TimeGap : std::uint8_t {
  None,         // it holds the time of the last writes to the file
  NotRecorded,  // the run stopped between its writes and their "after" line (or never wrote
                // one: the first version), or an undo recorded no time before it
  UndoStopped,  // an undo began to put the file back and stopped before its "undone" line
};

/// One adopted file of a journal, kept small: the undo reads its "adopt" line again when it
/// comes to it, so memory grows with the number of lines, never with their bytes.
struct JournalRecord {
  std::uint64_t line = 0;    // the 1-based number of the "adopt" line
  std::int64_t offset = 0;   // where that line begins in the journal
  std::uint32_t length = 0;  // its bytes, without the line end
  TimeGap gap = TimeGap::NotRecorded;
  // The file's time that the journal records as the run's own or an undo's own, unless `gap`
  // is `NotRecorded`: what the last writes left whose time is recorded (an undo that stopped
  // may have changed it since).
  FileTime own_time;
};

/// What a journal holds, read in one pass.
struct JournalContents {
  std::vector<JournalRecord> records;        // in the order of the lines
  std::vector<std::uint64_t> cut_lines;      // lines that a run could not finish: ignored
  std::vector<std::uint64_t> damaged_lines;  // whole lines in no form a run writes, and bytes
                                             // that are no line at all (zeros, a sparse file)
  std::vector<std::uint64_t> stray_lines;    // "after", "undo" or "undone" lines that follow
                                             // no line of their file
  std::vector<std::uint64_t> foreign_lines;  // lines of the other kind of host's files
  bool current_version = false;  // the undo records its steps (older journals stay as they are)
};

class UndoJournal {
 public:
  /// Opens the journal for reading and appending and locks it, or says in `problem` (words for
  /// a message about the journal's path) why it cannot be used: it is missing, the user cannot
  /// write it, it is in use, or it breaks the trust rule (see JournalTrustProblem), in which
  /// case the words end with "nothing was touched".
  static std::optional<UndoJournal> Open(Platform& platform, const std::string& path,
                                         std::string& problem);
  ~UndoJournal();
  UndoJournal(UndoJournal&& other) noexcept
      : platform_(other.platform_), handle_(other.handle_), facts_(other.facts_) {
    other.handle_ = -1;
  }
  UndoJournal& operator=(UndoJournal&&) = delete;
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  /// Reads the journal line by line, or says in `problem` why it cannot: a read fails, or it is
  /// not a journal. An empty one, or one that holds only the start of its first line (a run
  /// killed as it began), holds nothing. A journal of the first version has no "after" lines,
  /// one of the first two no "undo" and "undone" lines.
  std::optional<JournalContents> Read(std::string& problem);
  /// The "adopt" line of the record, read again: 0, or a host error; `entry` is empty where
  /// the line no longer reads as one.
  int EntryOf(const JournalRecord& record, std::optional<JournalEntry>& entry);
  /// Appends the line at once (with a cut-short mark first where the journal ended without a
  /// line end). Returns 0 or a host error; after one, nothing more may be appended.
  int Append(const JournalLine& line);

 private:
  UndoJournal(Platform& platform, int handle) : platform_(platform), handle_(handle) {}

  Platform& platform_;
  int handle_;
  FileFacts facts_;
  bool ends_cut_ = false;      // the journal ends without a line end
  bool ends_damaged_ = false;  // and what follows the last one is no line
  std::string line_;           // the line being read again or written, kept for its storage
};

}  // namespace vestralo
