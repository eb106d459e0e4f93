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
  if (error == 0 && (start == kJournalHeaderFirst || start == kJournalHeaderSecond)) {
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
  const FileFacts& facts = journal.facts_;
  if (int error = platform.Facts(handle, journal.facts_)) {
    problem = "the journal cannot be read: " + platform.ErrorWords(error);
    return std::nullopt;
  }
  // Nothing is written into a journal that its undo would refuse, nor into another's file.
  problem = JournalTrustProblem(platform, handle, facts, path, "vestralo");
  if (problem.empty() && facts.size != 0) problem = Continue(platform, handle, facts.size);
  if (problem.empty() && facts.size == 0) {
    if (int error = platform.AppendDurably(handle, kJournalHeader)) {
      problem = "the journal cannot be used: " + platform.ErrorWords(error);
      // What says that no file was touched must leave no journal behind either.
      if (created) platform.RemoveJournal(path, handle);
    }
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
      line_(std::move(other.line_)),
      unflushed_(other.unflushed_),
      broken_(other.broken_) {
  other.handle_ = -1;
}

bool Journal::Holds(const FoundFile& file) const {
  FileFacts facts;
  return !file.host_path.empty() &&
         platform_.FactsOfEntry(file.directory_handle, file.host_name, facts) == 0 &&
         facts.device == facts_.device && facts.inode == facts_.inode;
}

void Journal::Record(Report& report, const JournalEntry& entry) {
  line_.clear();
  AppendJournalLine(entry, line_);
  // The wait for this line is the wait for the "after" line before it too.
  if (int error = platform_.AppendDurably(handle_, line_)) {
    RaiseUnwritten(report, error, "the run stopped before it touched the file");
  }
  unflushed_ = false;
}

void Journal::RecordAfter(Report& report, const AfterWrites& after) {
  line_.clear();
  AppendJournalLine(after, line_);
  if (int error = platform_.Append(handle_, line_)) {
    RaiseUnwritten(report, error,
                   "the run stopped, and an undo will leave the time of the last file it "
                   "adopted");
  }
  unflushed_ = true;
}

int Journal::Flush() {
  if (!unflushed_) return 0;
  unflushed_ = false;
  return platform_.AppendDurably(handle_, {});
}

void Journal::RaiseUnwritten(Report& report, int error, std::string_view cost) {
  // A line cut short by the failure would run into the next one: the run writes no more.
  broken_ = true;
  report.ExplainFailure("the journal could not be written whole (" + platform_.ErrorWords(error) +
                        "); " + std::string(cost));
  RaiseError(*platform_.ErrorNumberOf(error, HostCall::Write), path_);
}

}  // namespace vestralo
