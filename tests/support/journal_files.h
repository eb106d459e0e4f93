// Fax files with the times they carry, for tests that run with a journal and undo: every file's
// bytes and modification time are taken before and compared after.
#pragma once

#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "fax/journal_line.h"

namespace vestralo::test {

struct Held {
  std::string bytes;
  struct timespec mtime = {};
  bool operator==(const Held& other) const {
    return bytes == other.bytes && mtime.tv_sec == other.mtime.tv_sec &&
           mtime.tv_nsec == other.mtime.tv_nsec;
  }
};

/// Every regular file directly in the directory, by name, with its bytes and time.
std::map<std::string, Held> HeldFiles(const std::string& directory);

inline bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// Gives the file the modification time, to the host's own grain.
void SetTime(const std::string& path, const struct timespec& time);

/// Writes the file and gives it the modification time (seconds and nanoseconds).
void WriteWithTime(const std::string& path, const std::string& bytes, long seconds, long nanos);

/// Gives the file a time of the test's choosing as the one its writes left, in the journal's
/// "after" line of it too: whatever the clock's grain, a later write then gives the file another
/// time. False where the journal has no such line.
bool PinTheTimeAfterTheRun(const std::string& journal, const std::string& path);

/// A mixed directory of fax files: shorter than 16 bytes (they grow), byte 13 a digit (kept),
/// marked (skipped), not 2-D coded, empty, and plain ones to adopt, each with its own time.
/// Returns the names of the files a run adopts.
std::vector<std::string> WriteMixedFaxFiles(const std::string& directory);

/// A.FAX and B.FAX, each 3000 bytes of "p" (2-D coded, to adopt), with times of their own.
/// Returns what the directory holds then.
std::map<std::string, Held> WritePlainAAndB(const std::string& directory);

/// An entry of the journal with the rewritten positions given.
JournalEntry MakeEntry(std::string path, std::uint64_t device, std::uint64_t inode,
                       std::int64_t size, FileTime mtime,
                       std::initializer_list<RecordedByte> bytes);
/// The entry for the file at the path as it stands now, as the program under test records it
/// (its path, identity, size and time), with the rewritten positions given.
JournalEntry EntryOfFile(const std::string& path, std::initializer_list<RecordedByte> bytes);
/// The body of a line (what precedes " crc=") with the check sum that matches it, and no
/// newline: for lines that only their form refuses.
std::string WithCheckSum(const std::string& body);
/// The line of the entry or "after" record, newline included.
std::string LineOf(const JournalLine& line);

/// The words of a message with "JOURNAL" in them replaced by the journal's path.
std::string WithJournalPath(std::string words, const std::string& journal);

/// The journal's "adopt" lines, one for each adopted file, each without its newline.
std::vector<std::string> JournalLines(const std::string& path);

}  // namespace vestralo::test
