#include "fax/journal.h"

#include "base/run_error.h"
#include "fax/journal_problem.h"

namespace vestralo {

namespace {

// Reads up to `length` bytes at the offset into `bytes`, which holds what was read; 0 or a host
// error.
int ReadBytes(Platform& platform, int handle, std::int64_t offset, std::size_t length,
              std::string& bytes) {
  bytes.assign(length, '\0');
  std::size_t moved = 0;
  int error = platform.ReadAt(handle, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()},
                              offset, moved);
  bytes.resize(moved);
  return error;
}

// Checks the header of a journal that holds something, and marks a last line that a killed
// run left cut short. Returns the words of the problem, empty when the journal can be used.
std::string Continue(Platform& platform, int handle, std::int64_t size) {
  std::string start;
  int error = 0;
  if (size >= static_cast<std::int64_t>(kJournalHeader.size())) {
    error = ReadBytes(platform, handle, 0, kJournalHeader.size(), start);
  }
  if (error == 0 && start == kJournalHeaderFirst) {
    return "the journal was written by an earlier version of vestralo; undo it or start a new "
           "one";
  }
  if (error == 0 && start != kJournalHeader) {
    return "this is not a vestralo journal; it was left as it is";
  }
  std::string last;
  if (error == 0) error = ReadBytes(platform, handle, size - 1, 1, last);
  if (error == 0 && last != "\n") error = platform.AppendDurably(handle, kCutShortMark);
  return error == 0 ? std::string() : "the journal cannot be used: " + platform.ErrorWords(error);
}

}  // namespace

std::optional<Journal> Journal::Open(Platform& platform, const std::string& path,
                                     std::string& problem) {
  int handle;
  bool created = false;
  if (int error = platform.OpenJournal(path, handle, created)) {
    problem = JournalOpenProblem(platform, error);
    return std::nullopt;
  }
  Journal journal(platform, path, handle);
  if (int error = platform.Facts(handle, journal.facts_)) {
    problem = "the journal cannot be read: " + platform.ErrorWords(error);
  } else if (!journal.facts_.regular) {
    problem = "the journal is not a regular file";
  } else if (journal.facts_.size != 0) {
    problem = Continue(platform, handle, journal.facts_.size);
  } else if (int error = platform.AppendDurably(handle, kJournalHeader)) {
    problem = "the journal cannot be used: " + platform.ErrorWords(error);
    // What says that no file was touched must leave no journal behind either.
    if (created) platform.RemoveJournal(path, handle);
  }
  if (!problem.empty()) return std::nullopt;
  return journal;
}

Journal::~Journal() {
  if (handle_ >= 0) {
    Flush();
    platform_.Close(handle_);
  }
}

Journal::Journal(Journal&& other) noexcept
    : platform_(other.platform_),
      path_(std::move(other.path_)),
      handle_(other.handle_),
      facts_(other.facts_),
      entry_(std::move(other.entry_)),
      pending_(std::move(other.pending_)),
      broken_(other.broken_) {
  other.handle_ = -1;
}

bool Journal::Holds(const FoundFile& file) const {
  FileFacts facts;
  return !file.host_path.empty() &&
         platform_.FactsOfEntry(file.directory_handle, file.host_name, facts) == 0 &&
         facts.device == facts_.device && facts.inode == facts_.inode;
}

void Journal::Record(const JournalEntry& entry) {
  AppendJournalLine(entry, pending_);
  int error = platform_.AppendDurably(handle_, pending_);
  pending_.clear();
  if (error != 0) {
    broken_ = true;
    RaiseError(*platform_.ErrorNumberOf(error, HostCall::Write), path_);
  }
}

void Journal::RecordAfter(const AfterWrites& after) { AppendJournalLine(after, pending_); }

int Journal::Flush() {
  if (pending_.empty()) return 0;
  int error = platform_.AppendDurably(handle_, pending_);
  pending_.clear();
  return error;
}

}  // namespace vestralo
