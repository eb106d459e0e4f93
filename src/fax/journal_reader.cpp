/*
 * Opens a journal for an undo and sorts its lines into records, cut, damaged and stray ones. Open
 * takes the handle and checks the facts and owner behind it; Read then loads the bytes in one
 * call, sized by those facts, and hands each whole line to Take. A bad line never stops the
 * reading; its number is kept instead.
 */
#include "fax/journal_reader.h"

#include <variant>

#include "fax/journal_problem.h"

namespace vestralo {

namespace {

// Empty bytes are a prefix of both headers, so an empty journal passes too.
bool StartsAFirstLine(std::string_view bytes) {
  return kJournalHeader.starts_with(bytes) || kJournalHeaderFirst.starts_with(bytes);
}

// Files the line under what it is. `with_after` is false for a journal of the first version.
void Take(std::string_view line, std::size_t number, bool with_after, JournalContents& contents) {
  // Tested before parsing, or the line would be filed as damaged. The mark's newline is dropped
  // because the line comes without its own.
  if (line.ends_with(kCutShortMark.substr(0, kCutShortMark.size() - 1))) {
    contents.cut_lines.push_back(number);
    return;
  }
  std::optional<JournalLine> parsed = ParseJournalLine(line);
  if (!parsed) {
    contents.damaged_lines.push_back(number);
  } else if (auto* entry = std::get_if<JournalEntry>(&*parsed)) {
    contents.records.push_back({number, std::move(*entry), std::nullopt});
  } else {
    const auto& after = std::get<AfterWrites>(*parsed);
    JournalRecord* last = contents.records.empty() ? nullptr : &contents.records.back();
    if (with_after && last != nullptr && last->line + 1 == number && !last->after &&
        last->entry.device == after.device && last->entry.inode == after.inode) {
      last->after = after.mtime;
    } else {
      contents.stray_lines.push_back(number);
    }
  }
}

}  // namespace

std::optional<UndoJournal> UndoJournal::Open(Platform& platform, const std::string& path,
                                             std::string& problem) {
  int handle;
  if (int error = platform.OpenJournalToUndo(path, handle)) {
    problem = JournalOpenProblem(platform, error);
    return std::nullopt;
  }
  // Owns the handle from here on, so every refusal below closes it on return.
  UndoJournal journal(platform, handle);
  std::string owner;
  if (int error = platform.Facts(handle, journal.facts_)) {
    problem = "the journal cannot be read: " + platform.ErrorWords(error);
  } else if (!journal.facts_.regular) {
    problem = "the journal is not a regular file";
  } else if (int error = platform.OwnerName(handle, owner)) {
    problem = "the journal's owner cannot be had: " + platform.ErrorWords(error);
  } else if (!journal.facts_.owned_by_caller) {
    // Undo may run with more rights than the journal's writer: it obeys only a journal of its
    // own user's that nobody else can have written.
    problem = "the journal belongs to " + owner +
              ", not to the user who runs this undo; nothing was touched";
  } else if (journal.facts_.writable_by_others) {
    problem =
        "the journal may be written by others than its owner " + owner + "; nothing was touched";
  }
  // Text already in `problem` on entry refuses the journal as well.
  if (!problem.empty()) return std::nullopt;
  return journal;
}

UndoJournal::~UndoJournal() {
  // A moved-from journal holds -1, so the handle is closed once.
  if (handle_ >= 0) platform_.Close(handle_);
}

std::optional<JournalContents> UndoJournal::Read(std::string& problem) {
  std::string bytes(static_cast<std::size_t>(facts_.size), '\0');
  std::size_t moved = 0;
  if (int error = platform_.ReadAt(
          handle_, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, 0, moved)) {
    problem = "the journal cannot be read: " + platform_.ErrorWords(error);
    return std::nullopt;
  }
  // Drops the zero padding when fewer bytes came than the size promised.
  bytes.resize(moved);
  JournalContents contents;
  std::string_view rest = bytes;
  bool first_version = rest.starts_with(kJournalHeaderFirst);
  if (!first_version && !rest.starts_with(kJournalHeader)) {
    if (StartsAFirstLine(rest)) return contents;
    problem = "this is not a vestralo journal; nothing was undone";
    return std::nullopt;
  }
  // Both headers are 19 bytes long, so one length serves either version.
  rest.remove_prefix(kJournalHeader.size());
  for (std::size_t number = 2; !rest.empty(); ++number) {
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      // With no newline the line counts as cut short, even if its text is complete.
      contents.cut_lines.push_back(number);
      break;
    }
    Take(rest.substr(0, end), number, !first_version, contents);
    rest.remove_prefix(end + 1);
  }
  return contents;
}

}  // namespace vestralo
