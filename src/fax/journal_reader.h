// Reading a journal for an undo: held exclusively from the start of the undo to its end, and
// refused unless its owner is the user who undoes and nobody else may write it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fax/journal_line.h"
#include "platform/platform.h"

namespace vestralo {

/// One adopted file of a journal: its "adopt" line and, when the run got that far, the time
/// that the file had once its writes were done.
struct JournalRecord {
  std::size_t line = 0;  // the 1-based number of the "adopt" line
  JournalEntry entry;
  std::optional<FileTime> after;
};

/// What a journal holds, read in one pass.
struct JournalContents {
  std::vector<JournalRecord> records;      // in the order of the lines
  std::vector<std::size_t> cut_lines;      // lines that a killed run left cut short: ignored
  std::vector<std::size_t> damaged_lines;  // whole lines in no form a run writes
  std::vector<std::size_t> stray_lines;    // "after" lines that follow no "adopt" line of theirs
};

class UndoJournal {
 public:
  /// Opens the journal and locks it, or says in `problem` (words for a message about the
  /// journal's path) why it cannot be used: it is missing, no regular file, a symbolic link, in
  /// use, owned by another user (the words name the owner) or writable by others than its owner.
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

  /// Reads the whole journal, or says in `problem` why it cannot: a read fails, or it is not a
  /// journal. An empty one, or one that holds only the start of its first line (a run killed as
  /// it began), holds nothing. A journal of the first version has no "after" lines.
  std::optional<JournalContents> Read(std::string& problem);

 private:
  UndoJournal(Platform& platform, int handle) : platform_(platform), handle_(handle) {}

  Platform& platform_;
  int handle_;
  FileFacts facts_;
};

}  // namespace vestralo
