/*
 * Undoes a journal in two stages: the journal is opened and read first, and files are dealt with
 * only once its contents are there. Cut, damaged and stray lines are told next; then the records
 * are taken from the last to the first, each outcome goes on the report, and one that is not a
 * plain success is repeated on standard error. Counters and two flags gathered on the way make up
 * the closing summary and the exit code.
 */
#include "run/undo_run.h"

#include <new>

#include "base/run_error.h"
#include "fax/journal_reader.h"
#include "fax/undo.h"
#include "run/console.h"
#include "run/run_driver.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

// The exit code of an undo that ran out of memory, as for a run.
constexpr int kOutOfMemory = static_cast<int>(ErrorNumber::OutOfStringSpace);

// Gives the words that stand between the brackets of "left alone (...)", so each starts with a
// verb: a locked file reads "left alone (is locked by another process)". Kinds without fixed words
// here fall back on the platform's own words for the error.
std::string RefusalText(Platform& platform, int error) {
  switch (platform.KindOf(error)) {
    case HostErrorKind::Missing:
      return "is missing";
    case HostErrorKind::AccessRefused:
      return "is read-only or not a regular file";
    case HostErrorKind::Locked:
      return "is locked by another process";
    case HostErrorKind::IsALink:
      return "is a symbolic link";
    default:
      return "cannot be put back: " + platform.ErrorWords(error);
  }
}

std::string OutcomeText(Platform& platform, const UndoResult& result, bool dry_run) {
  std::string restored = dry_run ? "would be restored" : "restored";
  switch (result.outcome) {
    case UndoOutcome::Restored:
      return restored;
    case UndoOutcome::AlreadyUndone:
      return "already undone";
    case UndoOutcome::TimeLeft:
      return restored + ", time left (the file changed after the run)";
    case UndoOutcome::TimeNotSet:
      return "restored, time not set back (" + platform.ErrorWords(result.error) + ")";
    case UndoOutcome::PartlyRestored:
      return "partly restored (" + platform.ErrorWords(result.error) + "); undo again to finish";
    case UndoOutcome::Changed:
      return "changed since, left alone";
    case UndoOutcome::Replaced:
      return "replaced since, left alone";
    // Leaves the switch for the return below it, the one outcome whose words depend on the kind of
    // host error.
    case UndoOutcome::Refused:
      break;
  }
  return "left alone (" + RefusalText(platform, result.error) + ")";
}

std::string LineText(std::size_t number, std::string_view what) {
  return "line " + std::to_string(number) + " " + std::string(what);
}

int Undo(Platform& platform, Console& console, const std::string& journal_path, bool dry_run) {
  std::string problem;
  std::optional<UndoJournal> journal = UndoJournal::Open(platform, journal_path, problem);
  std::optional<JournalContents> contents;
  if (journal) contents = journal->Read(problem);
  // One check covers both failures: contents stays empty when the journal did not open and when it
  // could not be read, and problem was handed to both calls for the words.
  if (!contents) {
    platform.WriteStderr(UserMessage(journal_path, problem));
    return kJournalUnusable;
  }
  // The report comes first where both go to one terminal.
  auto tell = [&](std::string_view path, std::string_view words) {
    console.Flush();
    platform.WriteStderr(UserMessage(path, words));
  };
  // Cut lines are told below but do not count here; a damaged or stray line makes the exit code
  // kNotAllUndone even when every record is undone.
  bool all_obeyed = contents->damaged_lines.empty() && contents->stray_lines.empty();
  for (std::size_t number : contents->cut_lines) {
    tell(journal_path, LineText(number, "was cut short by a run that was stopped and is ignored"));
  }
  for (std::size_t number : contents->damaged_lines) {
    tell(journal_path, LineText(number, "is damaged and was not obeyed"));
  }
  for (std::size_t number : contents->stray_lines) {
    tell(journal_path, LineText(number, "follows no line of its file and was not obeyed"));
  }
  int restored = 0;
  int already = 0;
  int left = 0;
  bool all_well = true;
  // Backwards, so that a file with several records goes back through its later states before its
  // earliest.
  for (auto record = contents->records.rbegin(); record != contents->records.rend(); ++record) {
    if (platform.TakeBreakRequest()) {
      tell(journal_path, "undo stopped by a break; run it again to undo the rest");
      // The current record has not been tried yet and counts too: a break after two of five
      // records adds 3.
      left += static_cast<int>(contents->records.rend() - record);
      break;
    }
    // Checked before UndoEntry, so such a record leads to no file access there. It is not in the
    // summary's counts; only all_obeyed carries it into the exit code.
    if (!AdoptionCanHaveWritten(record->entry)) {
      tell(journal_path,
           LineText(record->line, "is not one that an adoption writes and was not obeyed"));
      all_obeyed = false;
      continue;
    }
    UndoResult result = UndoEntry(platform, record->entry, record->after, dry_run);
    std::string path = EscapePath(record->entry.host_path);
    console.PrintText(OutcomeText(platform, result, dry_run) + ": " + path, Ending::LineEnd);
    if (result.outcome == UndoOutcome::Restored) {
      ++restored;
    } else if (result.outcome == UndoOutcome::AlreadyUndone) {
      ++already;
    } else if (result.outcome == UndoOutcome::TimeLeft ||
               result.outcome == UndoOutcome::TimeNotSet) {
      // The content counts as restored, but the time does not match: two files, one of them with
      // its time left, give "2 restored, 0 already undone, 0 left alone" and still exit code 1.
      ++restored;
      all_well = false;
      tell(path, OutcomeText(platform, result, dry_run));
    } else {
      ++left;
      // The outcomes that get here have the same words in a dry run, so false serves for both.
      tell(path, OutcomeText(platform, result, false));
    }
  }
  console.PrintText(std::to_string(restored) + (dry_run ? " would be restored, " : " restored, ") +
                        std::to_string(already) + " already undone, " + std::to_string(left) +
                        " left alone",
                    Ending::LineEnd);
  console.Flush();
  // Asked after the flush, since that last write may be the one that fails.
  if (int lost = console.lost_error()) {
    tell({}, "the report could not be written to standard output: " + platform.ErrorWords(lost));
    all_well = false;
  }
  return left == 0 && all_well && all_obeyed ? 0 : kNotAllUndone;
}

}  // namespace

int RunUndo(Platform& platform, const std::string& journal_path, bool dry_run) {
  try {
    // Made inside the try block, so that running out of memory here is caught as well; it is
    // destroyed before the handler writes its message.
    Console console(platform);
    return Undo(platform, console, journal_path, dry_run);
  } catch (const std::bad_alloc&) {
    platform.WriteStderr(
        UserMessage(journal_path, "no memory left; the undo stopped, run it again to finish"));
    return kOutOfMemory;
  }
}

}  // namespace vestralo
