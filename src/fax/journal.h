// The journal's file: one open with the checks that the run and the undo both make (the lock,
// the trust rule, the first line and its version), one way of reading it, and the words of
// each reason it cannot be used. The run writes every file's line on the disk before the file
// is touched; the undo reads it line by line and records its own steps in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fax/journal_line.h"
#include "fax/report.h"
#include "files/found_file.h"
#include "platform/platform.h"

namespace vestralo {

/// How the journal begins, as its open found it.
enum class JournalStart : std::uint8_t {
  Empty,    // nothing yet
  Begun,    // the start of a first line only: a run killed as it began
  First,    // the first version: "adopt" lines only
  Second,   // the second version: no "undo" and "undone" lines
  Current,  // this version
};

/// The journal's file, open for reading and appending and locked against every other run and
/// undo for as long as it is open.
class JournalFile {
 public:
  /// Opens the journal for a run (`Append`: created when absent) or an undo (`Undo`), or says
  /// in `problem` (words for a message about the journal's path) why it cannot be used: it
  /// cannot be opened, created or written, it is a directory, a symbolic link or anything but
  /// a regular file, another run or undo holds it, it breaks the trust rule, or it is not a
  /// journal. A run also refuses one of an earlier version. The trust rule: undo may run with
  /// more rights than the journal's writer, so a journal is used only where nobody but its user
  /// can have written it, a regular file with one name, owned by the user who runs the
  /// program, that its group and others may not write; the handle's facts decide, never the
  /// path, which another user may have pointed elsewhere since the open. It is checked before a
  /// byte is read or written. For a run, a journal whose last line a killed run left cut short
  /// gets the mark that says so, so that the next line stands on its own, and one created here
  /// that cannot be started is removed again.
  static std::optional<JournalFile> Open(Platform& platform, const std::string& path,
                                         JournalUse use, std::string& problem);
  ~JournalFile();
  JournalFile(JournalFile&& other) noexcept;
  JournalFile& operator=(JournalFile&&) = delete;
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  Platform& platform() const { return platform_; }
  const std::string& path() const { return path_; }
  int handle() const { return handle_; }
  const FileFacts& facts() const { return facts_; }
  JournalStart start() const { return start_; }
  /// The bytes of the first line, its line end included, where it is a whole one.
  std::int64_t first_line_size() const { return first_line_size_; }

  /// Reads up to `length` bytes at the offset into `bytes`, which then holds what was read.
  /// Returns 0 or a host error.
  int Read(std::int64_t offset, std::size_t length, std::string& bytes) const;

 private:
  JournalFile(Platform& platform, std::string path, int handle)
      : platform_(platform), path_(std::move(path)), handle_(handle) {}

  Platform& platform_;
  std::string path_;
  int handle_;
  FileFacts facts_;
  JournalStart start_ = JournalStart::Empty;
  std::int64_t first_line_size_ = 0;
};

/// The journal a run writes.
class Journal {
 public:
  /// Opens the run's journal (see JournalFile::Open) and starts an empty one with its first
  /// line, or says in `problem` why it cannot be used.
  static std::optional<Journal> Open(Platform& platform, const std::string& path,
                                     std::string& problem);
  ~Journal();
  Journal(Journal&& other) noexcept = default;
  Journal& operator=(Journal&&) = delete;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// Whether the file that the search found is the journal itself, which is never checked; a
  /// file whose host path cannot be worked out is not.
  bool Holds(const FoundFile& file) const;
  /// The entry that the adoption fills for the file it is about to rewrite, kept from file to
  /// file so that recording allocates nothing once the paths stop growing.
  JournalEntry& entry() { return entry_; }
  /// Writes the entry's line and waits until it, and the "after" line of the file before, are
  /// on the disk. A failure is raised, with the journal's path, as the error number of a failed
  /// write (61 for a full disk or the file size limit), its line on standard error saying that
  /// the journal could not be written whole; the file is not touched then.
  void Record(Report& report, const JournalEntry& entry);
  /// Writes the time that the file of the last entry has once its writes are done, at once, so
  /// that no kill can lose it; it reaches the disk with the next entry's line, or with `Flush`.
  /// A failure is raised as for `Record`.
  void RecordAfter(Report& report, const AfterWrites& after);
  /// Whether a line could not be written: no later adoption may be made.
  bool broken() const { return broken_; }
  /// Waits until the last "after" line is on the disk. Returns 0 or a host error.
  int Flush();

 private:
  explicit Journal(JournalFile file) : file_(std::move(file)) {}
  // Raises the failed write of a line, saying what it costs.
  [[noreturn]] void RaiseUnwritten(Report& report, int error, std::string_view cost);

  JournalFile file_;
  JournalEntry entry_;
  std::string line_;        // the line being written, kept for its storage
  bool unflushed_ = false;  // an "after" line is written but maybe not on the disk yet
  bool broken_ = false;     // a line could not be written whole
};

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

/// The journal an undo works through: held exclusively from the start of the undo to its end,
/// read line by line, and written to as the undo records its own steps.
class JournalToUndo {
 public:
  /// Opens an existing journal for the undo (see JournalFile::Open), or says in `problem` why
  /// it cannot be used; where it breaks the trust rule, the words end with "nothing was
  /// touched".
  static std::optional<JournalToUndo> Open(Platform& platform, const std::string& path,
                                           std::string& problem);

  /// Reads the journal line by line, or says in `problem` why a read failed. An empty one, or
  /// one that holds only the start of its first line (a run killed as it began), holds
  /// nothing. A journal of the first version has no "after" lines, one of the first two no
  /// "undo" and "undone" lines.
  std::optional<JournalContents> Read(std::string& problem);
  /// The "adopt" line of the record, read again: 0, or a host error; `entry` is empty where
  /// the line no longer reads as one.
  int EntryOf(const JournalRecord& record, std::optional<JournalEntry>& entry);
  /// Appends the line at once (with a cut-short mark first where the journal ended without a
  /// line end). Returns 0 or a host error; after one, nothing more may be appended.
  int Append(const JournalLine& line);

 private:
  explicit JournalToUndo(JournalFile file) : file_(std::move(file)) {}

  JournalFile file_;
  bool ends_cut_ = false;      // the journal ends without a line end
  bool ends_damaged_ = false;  // and what follows the last one is no line
  std::string line_;           // the line being read again or written, kept for its storage
};

}  // namespace vestralo
