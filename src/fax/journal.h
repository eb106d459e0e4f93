// The journal a run writes: created when absent, locked against other runs and undos for as
// long as the run has it, and every file's line on the disk before the file is touched.
#pragma once

#include <optional>
#include <string>

#include "fax/journal_line.h"
#include "files/found_file.h"
#include "platform/platform.h"

namespace vestralo {

class Journal {
 public:
  /// Opens the journal, or says in `problem` (words for a message about the journal's path) why
  /// it cannot be used: it cannot be created or written, it is a directory, a symbolic link or
  /// anything but a regular file, another run holds it, it is not a journal, or one of an
  /// earlier version. A journal whose last line a killed run left cut short gets the mark that
  /// says so, so that the next line stands on its own. A journal created here that cannot be
  /// started is removed again.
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
  /// Writes the entry's line, after the "after" line of the file before when one is waiting, and
  /// waits until both are on the disk. A failure is raised, with the journal's path, as the
  /// error number of a failed write (61 for a full disk); the file is not touched then.
  void Record(const JournalEntry& entry);
  /// Whether a line could not be written: no later adoption may be made.
  bool broken() const { return broken_; }
  /// Keeps the time that the file of the last entry has once its writes are done; the line goes
  /// to the disk with the next entry's, or when the journal is closed.
  void RecordAfter(const AfterWrites& after);
  /// Writes the waiting "after" line, if any. Returns 0 or an errno.
  int Flush();

 private:
  Journal(Platform& platform, std::string path, int handle)
      : platform_(platform), path_(std::move(path)), handle_(handle) {}

  Platform& platform_;
  std::string path_;
  int handle_;
  FileFacts facts_;
  JournalEntry entry_;
  std::string pending_;  // the lines not yet written, kept for their storage
  bool broken_ = false;
};

}  // namespace vestralo
