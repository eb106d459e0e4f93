// The journal a run writes: created when absent, locked against other runs and undos for as
// long as the run has it, and every file's line on the disk before the file is touched.
#pragma once

#include <optional>
#include <string>

#include "fax/journal_line.h"
#include "fax/report.h"
#include "files/found_file.h"
#include "platform/platform.h"

namespace vestralo {

class Journal {
 public:
  /// Opens the journal, or says in `problem` (words for a message about the journal's path) why
  /// it cannot be used: it cannot be created or written, it is a directory, a symbolic link or
  /// anything but a regular file, another run holds it, it breaks the trust rule that its undo
  /// applies (see JournalTrustProblem), it is not a journal, or one of an earlier version. The
  /// rule is checked before a byte is written. A journal whose last line a killed run left cut
  /// short gets the mark that says so, so that the next line stands on its own. A journal
  /// created here that cannot be started is removed again.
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
  Journal(Platform& platform, std::string path, int handle)
      : platform_(platform), path_(std::move(path)), handle_(handle) {}
  // Raises the failed write of a line, saying what it costs.
  [[noreturn]] void RaiseUnwritten(Report& report, int error, std::string_view cost);

  Platform& platform_;
  std::string path_;
  int handle_;
  FileFacts facts_;
  JournalEntry entry_;
  std::string line_;        // the line being written, kept for its storage
  bool unflushed_ = false;  // an "after" line is written but maybe not on the disk yet
  bool broken_ = false;     // a line could not be written whole
};

}  // namespace vestralo
