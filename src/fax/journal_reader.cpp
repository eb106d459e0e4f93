#include "fax/journal_reader.h"

#include <algorithm>
#include <variant>

#include "fax/journal_problem.h"
#include "platform/host_path.h"

namespace vestralo {

namespace {

// The journal is read this much at a time.
constexpr std::size_t kBlock = std::size_t{1} << 18;
// Longer than any line that a run or an undo writes (a path of the longest a host takes, every
// byte escaped); a longer one is damage, and its bytes are not kept.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

bool StartsAFirstLine(std::string_view bytes) {
  return kJournalHeader.starts_with(bytes) || kJournalHeaderSecond.starts_with(bytes) ||
         kJournalHeaderFirst.starts_with(bytes);
}

bool IsFirstLine(std::string_view line, std::string_view header) {
  return line == header.substr(0, header.size() - 1);
}

// Whether every byte is one that a line is written with: what a run cut short leaves, and
// never zeros.
bool HoldsLineBytes(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= ' ' && c < 0x7F; });
}

// Files each whole line under what it is, and keeps for each record the time that the journal
// records as its own.
class LineFiler {
 public:
  explicit LineFiler(JournalContents& contents) : contents_(contents) {}

  void SetVersion(bool with_after, bool with_undo) {
    with_after_ = with_after;
    with_undo_ = with_undo;
  }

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
  bool with_after_ = false;
  bool with_undo_ = false;
  std::uint64_t device_ = 0;  // the identity of the last record's file
  std::uint64_t inode_ = 0;
  std::uint64_t foreign_ = 0;  // the last "adopt" line of the other kind of host, or 0
  std::uint64_t started_ = 0;  // the "undo" line waiting for its "undone" line, or 0
  std::size_t started_record_ = 0;
  bool trusted_ = false;
};

}  // namespace

std::optional<UndoJournal> UndoJournal::Open(Platform& platform, const std::string& path,
                                             std::string& problem) {
  int handle;
  if (int error = platform.OpenJournalToUndo(path, handle)) {
    problem = JournalOpenProblem(platform, error);
    return std::nullopt;
  }
  UndoJournal journal(platform, handle);
  if (int error = platform.Facts(handle, journal.facts_)) {
    problem = "the journal cannot be read: " + platform.ErrorWords(error);
    return std::nullopt;
  }
  problem = JournalTrustProblem(platform, handle, journal.facts_, path, "this undo");
  if (!problem.empty()) {
    problem += "; nothing was touched";
    return std::nullopt;
  }
  return journal;
}

UndoJournal::~UndoJournal() {
  // A moved-from journal holds -1, so the handle is closed once.
  if (handle_ >= 0) platform_.Close(handle_);
}

std::optional<JournalContents> UndoJournal::Read(std::string& problem) {
  JournalContents contents;
  LineFiler filer(contents);
  std::string block(kBlock, '\0');
  std::string& line = line_;
  line.clear();
  bool too_long = false;
  std::uint64_t number = 1;
  std::int64_t offset = 0;      // of the block
  std::int64_t line_start = 0;  // of the line being read
  auto not_a_journal = [&problem] {
    problem = "this is not a vestralo journal; nothing was undone";
    return std::nullopt;
  };
  while (true) {
    std::size_t moved = 0;
    if (int error =
            platform_.ReadAt(handle_, {reinterpret_cast<std::uint8_t*>(block.data()), block.size()},
                             offset, moved)) {
      problem = "the journal cannot be read: " + platform_.ErrorWords(error);
      return std::nullopt;
    }
    if (moved == 0) break;
    std::string_view rest(block.data(), moved);
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view part = rest.substr(0, end);
      too_long = too_long || line.size() + part.size() > kLongestLine;
      if (too_long) {
        line.clear();
      } else {
        line.append(part);
      }
      if (number == 1 && too_long) return not_a_journal();
      if (end == std::string_view::npos) break;
      if (number == 1) {
        bool first = IsFirstLine(line, kJournalHeaderFirst);
        bool second = IsFirstLine(line, kJournalHeaderSecond);
        if (!first && !second && !IsFirstLine(line, kJournalHeader)) return not_a_journal();
        contents.current_version = !first && !second;
        filer.SetVersion(!first, contents.current_version);
      } else if (too_long) {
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
    offset += static_cast<std::int64_t>(moved);
  }
  if (offset == line_start) return contents;
  // What follows the last line end.
  if (number == 1) {
    if (!too_long && StartsAFirstLine(line)) return contents;
    return not_a_journal();
  }
  ends_cut_ = true;
  if (!too_long && HoldsLineBytes(line)) {
    contents.cut_lines.push_back(number);
  } else {
    contents.damaged_lines.push_back(number);
    ends_damaged_ = true;
  }
  return contents;
}

int UndoJournal::EntryOf(const JournalRecord& record, std::optional<JournalEntry>& entry) {
  entry.reset();
  line_.assign(record.length, '\0');
  std::size_t moved = 0;
  if (int error =
          platform_.ReadAt(handle_, {reinterpret_cast<std::uint8_t*>(line_.data()), line_.size()},
                           record.offset, moved)) {
    return error;
  }
  std::optional<JournalLine> parsed =
      moved == line_.size() ? ParseJournalLine(line_) : std::nullopt;
  if (auto* read = parsed ? std::get_if<JournalEntry>(&*parsed) : nullptr) entry = std::move(*read);
  return 0;
}

int UndoJournal::Append(const JournalLine& line) {
  line_.clear();
  if (ends_cut_) {
    // The bytes after the last line end stand apart from the undo's lines: what a run left cut
    // short gets the mark, what is no line at all a line end, and stays damage.
    line_ = ends_damaged_ ? "\n" : std::string(kCutShortMark);
    ends_cut_ = false;
  }
  std::visit([this](const auto& step) { AppendJournalLine(step, line_); }, line);
  return platform_.Append(handle_, line_);
}

}  // namespace vestralo
