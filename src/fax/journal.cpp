#include "fax/journal.h"

#include <algorithm>
#include <variant>

#include "base/run_error.h"
#include "platform/host_path.h"

namespace vestralo {

namespace {

// The journal is read this much at a time.
constexpr std::size_t kBlock = std::size_t{1} << 18;
// Longer than any line that a run or an undo writes (a path of the longest a host takes, every
// byte escaped); a longer one is damage, and its bytes are not kept.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// Why a journal cannot be used.
enum class Problem : std::uint8_t {
  None,
  IsALink,
  IsADirectory,
  InUse,
  NotOpenable,  // refused for its access: not a regular file, or read-only
  CannotOpen,
  CannotRead,
  CannotUse,  // a read or write of the run's start failed
  NotRegular,
  SeveralNames,
  OwnerUnknown,
  NotTheUsers,
  OpenToOthers,
  EarlierVersion,
  NotAJournal,
};

// A problem with what its words tell.
struct Refusal {
  Refusal(Problem problem = Problem::None, int error = 0) : problem(problem), error(error) {}

  Problem problem;
  int error;          // the host error, where there is one
  std::string owner;  // the journal's owner, for the trust rule
};

// The words of each problem, for a message about the journal's path: the one table of them.
std::string Words(Platform& platform, const Refusal& refusal, const std::string& path,
                  JournalUse use) {
  std::string who = use == JournalUse::Undo ? "this undo" : "vestralo";
  // The run's message adds to every problem that no file was touched; an undo's says it where
  // the trust rule refuses the journal.
  std::string trust_end = use == JournalUse::Undo ? "; nothing was touched" : "";
  switch (refusal.problem) {
    case Problem::None:
      break;
    case Problem::IsALink:
      return "the journal is a symbolic link";
    case Problem::IsADirectory:
      return "the journal is a directory";
    case Problem::InUse:
      return "the journal is in use by another run or undo";
    case Problem::NotOpenable:
      return "the journal is not a regular file or cannot be opened: " +
             platform.ErrorWords(refusal.error);
    case Problem::CannotOpen:
      return "the journal cannot be opened: " + platform.ErrorWords(refusal.error);
    case Problem::CannotRead:
      return "the journal cannot be read: " + platform.ErrorWords(refusal.error);
    case Problem::CannotUse:
      return "the journal cannot be used: " + platform.ErrorWords(refusal.error);
    case Problem::NotRegular:
      return "the journal is not a regular file" + trust_end;
    case Problem::SeveralNames:
      // A second name may be another user's link to a file of this one's.
      return "the journal has more than one name (a hard link); copy it to give it one name" +
             trust_end;
    case Problem::OwnerUnknown:
      return "the journal's owner cannot be had: " + platform.ErrorWords(refusal.error) + trust_end;
    case Problem::NotTheUsers:
      return "the journal belongs to " + refusal.owner + ", not to the user who runs " + who +
             trust_end;
    case Problem::OpenToOthers:
      return "the journal may be written by others than its owner " + refusal.owner +
             "; chmod go-w " + path + " makes it the owner's alone" + trust_end;
    case Problem::EarlierVersion:
      return "the journal was written by an earlier version of vestralo; undo it or start a new "
             "one";
    case Problem::NotAJournal:
      return use == JournalUse::Undo ? "this is not a vestralo journal; nothing was undone"
                                     : "this is not a vestralo journal; it was left as it is";
  }
  return {};
}

Refusal OpenRefusal(Platform& platform, int error) {
  switch (platform.KindOf(error)) {
    case HostErrorKind::IsALink:
      return {Problem::IsALink, error};
    case HostErrorKind::IsADirectory:
      return {Problem::IsADirectory, error};
    case HostErrorKind::Locked:
      return {Problem::InUse, error};
    case HostErrorKind::AccessRefused:
      return {Problem::NotOpenable, error};
    default:
      return {Problem::CannotOpen, error};
  }
}

// What of the trust rule the open journal breaks, if anything.
Refusal TrustRefusal(Platform& platform, int handle, const FileFacts& facts) {
  if (!facts.regular) return {Problem::NotRegular};
  if (facts.links > 1) return {Problem::SeveralNames};
  if (facts.owned_by_caller && !facts.writable_by_others) return {};
  Refusal refusal{facts.owned_by_caller ? Problem::OpenToOthers : Problem::NotTheUsers};
  if (int error = platform.OwnerName(handle, refusal.owner)) return {Problem::OwnerUnknown, error};
  return refusal;
}

// Whether every byte is one that a line is written with: what a run cut short leaves, and
// never zeros.
bool HoldsLineBytes(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= ' ' && c < 0x7F; });
}

// How the journal begins, from its first bytes (all of them where `whole`): a first line of a
// version, the start of one, or nothing; empty when it is not a journal.
std::optional<JournalStart> StartOf(std::string_view first, bool whole) {
  std::size_t end = first.find('\n');
  if (end == std::string_view::npos) {
    bool begun =
        whole && (kJournalHeader.starts_with(first) || kJournalHeaderSecond.starts_with(first) ||
                  kJournalHeaderFirst.starts_with(first));
    if (!begun) return std::nullopt;
    return first.empty() ? JournalStart::Empty : JournalStart::Begun;
  }
  std::string_view line = first.substr(0, end + 1);
  if (line == kJournalHeader) return JournalStart::Current;
  if (line == kJournalHeaderSecond) return JournalStart::Second;
  if (line == kJournalHeaderFirst) return JournalStart::First;
  return std::nullopt;
}

// Files each whole line under what it is, and keeps for each record the time that the journal
// records as its own.
class LineFiler {
 public:
  LineFiler(JournalContents& contents, JournalStart start)
      : contents_(contents),
        with_after_(start == JournalStart::Second || start == JournalStart::Current),
        with_undo_(start == JournalStart::Current) {}

  void Take(std::string_view line, std::uint64_t number, std::int64_t offset) {
    constexpr std::string_view kMark = kCutShortMark.substr(0, kCutShortMark.size() - 1);
    if (line.ends_with(kMark) && HoldsLineBytes(line)) {
      contents_.cut_lines.push_back(number);
      return;
    }
    std::optional<JournalLine> parsed = ParseJournalLine(line);
    if (!parsed) {
      contents_.damaged_lines.push_back(number);
    } else if (const auto* entry = std::get_if<JournalEntry>(&*parsed)) {
      TakeAdopt(*entry, line.size(), number, offset);
    } else if (const auto* after = std::get_if<AfterWrites>(&*parsed)) {
      TakeAfter(*after, number);
    } else if (const auto* undo = std::get_if<UndoStarted>(&*parsed)) {
      TakeUndo(*undo, number);
    } else {
      TakeUndone(std::get<UndoWrote>(*parsed), number);
    }
  }

 private:
  void TakeAdopt(const JournalEntry& entry, std::size_t length, std::uint64_t number,
                 std::int64_t offset) {
    if (IsOtherHostsPath(entry.host_path)) {
      contents_.foreign_lines.push_back(number);
      foreign_ = number;
    } else if (!IsWholeHostPath(entry.host_path)) {
      contents_.damaged_lines.push_back(number);
    } else {
      contents_.records.push_back(
          {number, offset, static_cast<std::uint32_t>(length), TimeGap::NotRecorded, {}});
      device_ = entry.device;
      inode_ = entry.inode;
    }
  }

  void TakeAfter(const AfterWrites& after, std::uint64_t number) {
    JournalRecord* last = contents_.records.empty() ? nullptr : &contents_.records.back();
    if (foreign_ != 0 && foreign_ + 1 == number) {
      contents_.foreign_lines.push_back(number);
    } else if (with_after_ && last != nullptr && last->line + 1 == number &&
               last->gap == TimeGap::NotRecorded && device_ == after.device &&
               inode_ == after.inode) {
      last->gap = TimeGap::None;
      last->own_time = after.mtime;
    } else {
      contents_.stray_lines.push_back(number);
    }
  }

  void TakeUndo(const UndoStarted& undo, std::uint64_t number) {
    auto& records = contents_.records;
    auto found = std::lower_bound(
        records.begin(), records.end(), undo.line,
        [](const JournalRecord& record, std::uint64_t line) { return record.line < line; });
    started_ = 0;
    if (!with_undo_ || found == records.end() || found->line != undo.line) {
      contents_.stray_lines.push_back(number);
      return;
    }
    started_ = number;
    started_record_ = static_cast<std::size_t>(found - records.begin());
    // Only writes made over a time of its own give the file a time of the undo's own.
    trusted_ = found->gap == TimeGap::None && found->own_time == undo.mtime;
    if (trusted_) found->gap = TimeGap::UndoStopped;
  }

  void TakeUndone(const UndoWrote& undone, std::uint64_t number) {
    bool follows = started_ != 0 && started_ + 1 == number &&
                   contents_.records[started_record_].line == undone.line;
    if (!follows) {
      contents_.stray_lines.push_back(number);
    } else if (trusted_) {
      JournalRecord& record = contents_.records[started_record_];
      record.gap = TimeGap::None;
      record.own_time = undone.mtime;
    }
    started_ = 0;
  }

  JournalContents& contents_;
  bool with_after_;
  bool with_undo_;
  std::uint64_t device_ = 0;  // the identity of the last record's file
  std::uint64_t inode_ = 0;
  std::uint64_t foreign_ = 0;  // the last "adopt" line of the other kind of host, or 0
  std::uint64_t started_ = 0;  // the "undo" line waiting for its "undone" line, or 0
  std::size_t started_record_ = 0;
  bool trusted_ = false;
};

}  // namespace

std::optional<JournalFile> JournalFile::Open(Platform& platform, const std::string& path,
                                             JournalUse use, std::string& problem) {
  int handle;
  bool created = false;
  if (int error = use == JournalUse::Undo ? platform.OpenJournalToUndo(path, handle)
                                          : platform.OpenJournal(path, handle, created)) {
    problem = Words(platform, OpenRefusal(platform, error), path, use);
    return std::nullopt;
  }
  JournalFile file(platform, path, handle);
  // Nothing is read from or written into a journal that its undo would refuse, nor into
  // another's file: the trust rule comes first.
  Refusal refusal;
  if (int error = platform.Facts(handle, file.facts_)) {
    refusal = {Problem::CannotRead, error};
  } else {
    refusal = TrustRefusal(platform, handle, file.facts_);
  }
  // A run reads the first line as part of starting: a failure makes the journal one it cannot
  // use.
  Problem unreadable = use == JournalUse::Undo ? Problem::CannotRead : Problem::CannotUse;
  std::int64_t size = file.facts_.size;
  auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(size, static_cast<std::int64_t>(kJournalHeader.size())));
  // A run has no use for a journal too short to hold a first line.
  if (use == JournalUse::Append && wanted < kJournalHeader.size()) wanted = 0;
  std::string first;
  if (refusal.problem == Problem::None && wanted != 0) {
    if (int error = file.Read(0, wanted, first)) refusal = {unreadable, error};
  }
  if (refusal.problem == Problem::None) {
    std::optional<JournalStart> start =
        StartOf(first, size == static_cast<std::int64_t>(first.size()));
    if (!start || (use == JournalUse::Append && *start == JournalStart::Begun)) {
      refusal = {Problem::NotAJournal};
    } else if (use == JournalUse::Append &&
               (*start == JournalStart::First || *start == JournalStart::Second)) {
      refusal = {Problem::EarlierVersion};
    } else {
      file.start_ = *start;
      // The line end's place plus one: 0 where the first line is not whole.
      file.first_line_size_ = static_cast<std::int64_t>(first.find('\n') + 1);
    }
  }
  if (refusal.problem == Problem::None && use == JournalUse::Append) {
    int error = 0;
    if (file.start_ == JournalStart::Empty) {
      error = platform.AppendDurably(handle, kJournalHeader);
      // What says that no file was touched must leave no journal behind either.
      if (error != 0 && created) platform.RemoveJournal(path, handle);
    } else {
      std::string last;
      error = file.Read(size - 1, 1, last);
      if (error == 0 && last != "\n") error = platform.AppendDurably(handle, kCutShortMark);
    }
    if (error != 0) refusal = {Problem::CannotUse, error};
  }
  if (refusal.problem != Problem::None) {
    problem = Words(platform, refusal, path, use);
    return std::nullopt;
  }
  return file;
}

JournalFile::~JournalFile() {
  if (handle_ >= 0) platform_.Close(handle_);
}

JournalFile::JournalFile(JournalFile&& other) noexcept
    : platform_(other.platform_),
      path_(std::move(other.path_)),
      handle_(other.handle_),
      facts_(other.facts_),
      start_(other.start_),
      first_line_size_(other.first_line_size_) {
  other.handle_ = -1;
}

int JournalFile::Read(std::int64_t offset, std::size_t length, std::string& bytes) const {
  bytes.assign(length, '\0');
  std::size_t moved = 0;
  int error = platform_.ReadAt(
      handle_, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, offset, moved);
  bytes.resize(moved);
  return error;
}

std::optional<Journal> Journal::Open(Platform& platform, const std::string& path,
                                     std::string& problem) {
  std::optional<JournalFile> file = JournalFile::Open(platform, path, JournalUse::Append, problem);
  if (!file) return std::nullopt;
  return Journal(std::move(*file));
}

Journal::~Journal() {
  if (file_.handle() >= 0) Flush();
}

bool Journal::Holds(const FoundFile& file) const {
  FileFacts facts;
  return !file.host_path.empty() &&
         file_.platform().FactsOfEntry(file.directory_handle, file.host_name, facts) == 0 &&
         facts.device == file_.facts().device && facts.inode == file_.facts().inode;
}

void Journal::Record(Report& report, const JournalEntry& entry) {
  line_.clear();
  AppendJournalLine(entry, line_);
  // The wait for this line is the wait for the "after" line before it too.
  if (int error = file_.platform().AppendDurably(file_.handle(), line_)) {
    RaiseUnwritten(report, error, "the run stopped before it touched the file");
  }
  unflushed_ = false;
}

void Journal::RecordAfter(Report& report, const AfterWrites& after) {
  line_.clear();
  AppendJournalLine(after, line_);
  if (int error = file_.platform().Append(file_.handle(), line_)) {
    RaiseUnwritten(report, error,
                   "the run stopped, and an undo will leave the time of the last file it "
                   "adopted");
  }
  unflushed_ = true;
}

int Journal::Flush() {
  if (!unflushed_) return 0;
  unflushed_ = false;
  return file_.platform().AppendDurably(file_.handle(), {});
}

void Journal::RaiseUnwritten(Report& report, int error, std::string_view cost) {
  Platform& platform = file_.platform();
  // A line cut short by the failure would run into the next one: the run writes no more.
  broken_ = true;
  report.ExplainFailure("the journal could not be written whole (" + platform.ErrorWords(error) +
                        "); " + std::string(cost));
  RaiseError(*platform.ErrorNumberOf(error, HostCall::Write), file_.path());
}

std::optional<JournalToUndo> JournalToUndo::Open(Platform& platform, const std::string& path,
                                                 std::string& problem) {
  std::optional<JournalFile> file = JournalFile::Open(platform, path, JournalUse::Undo, problem);
  if (!file) return std::nullopt;
  return JournalToUndo(std::move(*file));
}

std::optional<JournalContents> JournalToUndo::Read(std::string& problem) {
  JournalContents contents;
  JournalStart start = file_.start();
  if (start == JournalStart::Empty || start == JournalStart::Begun) return contents;
  contents.current_version = start == JournalStart::Current;
  LineFiler filer(contents, start);
  std::string block;
  std::string& line = line_;
  line.clear();
  bool too_long = false;
  std::uint64_t number = 2;                       // the first line is the open's
  std::int64_t offset = file_.first_line_size();  // of the block
  std::int64_t line_start = offset;               // of the line being read
  while (true) {
    if (int error = file_.Read(offset, kBlock, block)) {
      problem = "the journal cannot be read: " + file_.platform().ErrorWords(error);
      return std::nullopt;
    }
    if (block.empty()) break;
    std::string_view rest(block);
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view part = rest.substr(0, end);
      too_long = too_long || line.size() + part.size() > kLongestLine;
      if (too_long) {
        line.clear();
      } else {
        line.append(part);
      }
      if (end == std::string_view::npos) break;
      if (too_long) {
        contents.damaged_lines.push_back(number);
      } else {
        filer.Take(line, number, line_start);
      }
      ++number;
      line.clear();
      too_long = false;
      line_start = offset + (part.data() - block.data()) + static_cast<std::int64_t>(end) + 1;
      rest.remove_prefix(end + 1);
    }
    offset += static_cast<std::int64_t>(block.size());
  }
  if (offset == line_start) return contents;
  // What follows the last line end.
  ends_cut_ = true;
  if (!too_long && HoldsLineBytes(line)) {
    contents.cut_lines.push_back(number);
  } else {
    contents.damaged_lines.push_back(number);
    ends_damaged_ = true;
  }
  return contents;
}

int JournalToUndo::EntryOf(const JournalRecord& record, std::optional<JournalEntry>& entry) {
  entry.reset();
  if (int error = file_.Read(record.offset, record.length, line_)) return error;
  std::optional<JournalLine> parsed =
      line_.size() == record.length ? ParseJournalLine(line_) : std::nullopt;
  if (auto* read = parsed ? std::get_if<JournalEntry>(&*parsed) : nullptr) entry = std::move(*read);
  return 0;
}

int JournalToUndo::Append(const JournalLine& line) {
  line_.clear();
  if (ends_cut_) {
    // The bytes after the last line end stand apart from the undo's lines: what a run left cut
    // short gets the mark, what is no line at all a line end, and stays damage.
    line_ = ends_damaged_ ? "\n" : std::string(kCutShortMark);
    ends_cut_ = false;
  }
  std::visit([this](const auto& step) { AppendJournalLine(step, line_); }, line);
  return file_.platform().Append(file_.handle(), line_);
}

}  // namespace vestralo
