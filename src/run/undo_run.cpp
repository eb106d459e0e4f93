/*
 * Reads a journal, puts back what its lines record from the last line to the first, and turns what
 * happened into messages, a report and an exit code. RunUndo owns the console, the output, the
 * account and the progress counts, and lends them to Undo, which walks the records. Each record is
 * read again as an entry, checked, undone by UndoEntry, then reported and counted. The account
 * speaks for standard output, while RunOutput::Tell carries the complaints. The counts live
 * outside Undo so that they outlast an exception.
 */
#include "run/undo_run.h"

#include <new>

#include "fax/journal.h"
#include "fax/undo.h"
#include "platform/host_path.h"
#include "run/console.h"
#include "run/exit_status.h"
#include "run/json_record.h"
#include "run/run_output.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

// The default case falls back on the host's own words, so an error of a kind not listed here still
// gets a reason.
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

// In a dry run only the phrases built on `restored` change to "would be restored"; the others are
// the same in both modes. `result.error` is read only for the outcomes that name a cause.
std::string OutcomeText(Platform& platform, const UndoResult& result, bool dry_run) {
  std::string restored = dry_run ? "would be restored" : "restored";
  switch (result.outcome) {
    case UndoOutcome::Restored:
      return restored;
    case UndoOutcome::AlreadyUndone:
      return "already undone";
    case UndoOutcome::TimeLeft:
      return restored + ", time left (the file changed after the run)";
    case UndoOutcome::TimeNotRecorded:
      return restored + ", time left (the journal holds no time of the run's writes)";
    case UndoOutcome::TimeOfUndoLost:
      return restored + ", time left (an undo stopped before it recorded the time of its writes)";
    case UndoOutcome::TimeNotSet:
      return "restored, time not set back (" + platform.ErrorWords(result.error) + ")";
    case UndoOutcome::PartlyRestored:
      return "partly restored (" + platform.ErrorWords(result.error) + "); undo again to finish";
    case UndoOutcome::Changed:
      return "changed since, left alone";
    case UndoOutcome::Replaced:
      return "replaced since, left alone";
    case UndoOutcome::JournalUnwritten:
      return "left alone (the journal could not be written whole: " +
             platform.ErrorWords(result.error) + ")";
    // Leaves the switch for the return at the end, where the error is put into words: a locked
    // file gives "left alone (is locked by another process)".
    case UndoOutcome::Refused:
      break;
  }
  return "left alone (" + RefusalText(platform, result.error) + ")";
}

// The outcome of an obeyed line in the word that its JSON object gives.
std::string_view OutcomeName(UndoOutcome outcome, bool dry_run) {
  // The three reasons for a time left alone share one word here, and so do an unwritten journal
  // and a refusal. A reader of the JSON tells them apart by the "words" member, which holds the
  // full text.
  switch (outcome) {
    case UndoOutcome::Restored:
      return dry_run ? "would-restore" : "restored";
    case UndoOutcome::AlreadyUndone:
      return "already-undone";
    case UndoOutcome::TimeLeft:
    case UndoOutcome::TimeNotRecorded:
    case UndoOutcome::TimeOfUndoLost:
      return "time-left";
    case UndoOutcome::TimeNotSet:
      return "time-not-set-back";
    case UndoOutcome::PartlyRestored:
      return "partly-restored";
    case UndoOutcome::Changed:
      return "changed";
    case UndoOutcome::Replaced:
      return "replaced";
    case UndoOutcome::JournalUnwritten:
    case UndoOutcome::Refused:
      break;
  }
  return "left-alone";
}

std::string LineText(std::size_t number, std::string_view what) {
  return "line " + std::to_string(number) + " " + std::string(what);
}

// How far an undo got, for its last words whichever way it ends.
struct UndoProgress {
  // Counts journal lines, not distinct files, and includes those whose bytes went back but whose
  // time did not.
  int restored = 0;
  int already = 0;
  int left = 0;
};

// What an undo says of its lines: the report on standard output, or with --json an object per
// adoption line that it obeyed or refused and one with its totals, in the report's place.
class UndoAccount {
 public:
  UndoAccount(Console& console, bool json, bool dry_run)
      : console_(console), json_(json), dry_run_(dry_run) {}

  void Obeyed(const JournalRecord& record, const JournalEntry& entry, std::string_view outcome,
              std::string_view words) {
    // The journal's own escaped form is plain ASCII; a long one is cut as on standard error.
    console_.PrintText(
        std::string(words) + ": " + ShownText(EscapePath(entry.host_path), TextOrigin::Outside),
        Ending::LineEnd);
    if (json_) Write(record, &entry, outcome, words);
  }
  // Without --json this does nothing: Undo has by then told the refusal on standard error. `entry`
  // is null where the line could not be read back as an entry.
  void Refused(const JournalRecord& record, const JournalEntry* entry, std::string_view words) {
    if (json_) Write(record, entry, "not-obeyed", words);
  }
  void Totals(const UndoProgress& progress) {
    console_.PrintText(std::to_string(progress.restored) +
                           (dry_run_ ? " would be restored, " : " restored, ") +
                           std::to_string(progress.already) + " already undone, " +
                           std::to_string(progress.left) + " left alone",
                       Ending::LineEnd);
    if (!json_) return;
    JsonRecord object;
    object["type"] = "totals";
    // The key itself changes in a dry run, so a reader cannot take a forecast for work done.
    object[dry_run_ ? "would_restore" : "restored"] = progress.restored;
    object["already_undone"] = progress.already;
    object["left_alone"] = progress.left;
    WriteRecord(console_, object);
  }

 private:
  void Write(const JournalRecord& record, const JournalEntry* entry, std::string_view outcome,
             std::string_view words) {
    JsonRecord object;
    object["type"] = "line";
    object["line"] = record.line;
    // A record without an entry has no path to give, so its object lacks the "path" member and is
    // known by its line number alone.
    if (entry != nullptr) PutHostText(object, "path", entry->host_path);
    object["outcome"] = outcome;
    object["words"] = words;
    WriteRecord(console_, object);
  }

  // Held by reference, so the console must outlive the account; RunUndo declares it first for that
  // reason.
  Console& console_;
  bool json_;
  bool dry_run_;
};

int Undo(Platform& platform, RunOutput& output, UndoAccount& account,
         const std::string& journal_path, bool dry_run, UndoProgress& progress) {
  std::string problem;
  std::optional<JournalToUndo> journal = JournalToUndo::Open(platform, journal_path, problem);
  std::optional<JournalContents> contents;
  if (journal) contents = journal->Read(problem);
  // One test covers both failures: if Open fails, Read is not called and `contents` stays empty,
  // with `problem` holding the words. This return comes before Totals, so no totals are reported.
  if (!contents) {
    output.Tell(journal_path, problem);
    return kExitJournalUnusable;
  }
  auto tell_lines = [&](const std::vector<std::uint64_t>& numbers, std::string_view what) {
    for (std::uint64_t number : numbers) output.Tell(journal_path, LineText(number, what));
  };
  // Cut lines are missing from this test on purpose: they are told below, but a journal with
  // nothing worse can still end in kExitNormal.
  bool all_obeyed = contents->damaged_lines.empty() && contents->stray_lines.empty() &&
                    contents->foreign_lines.empty();
  tell_lines(contents->cut_lines,
             "was cut short, by a run that was stopped or a journal that could not be written "
             "whole, and is ignored");
  tell_lines(contents->damaged_lines, "is damaged and was not obeyed");
  tell_lines(contents->stray_lines, "follows no line of its file and was not obeyed");
  tell_lines(contents->foreign_lines, "is from another kind of host and was not obeyed");
  // An older journal is undone as it stands: no run appends to it, and neither does an undo.
  JournalToUndo* steps = contents->current_version && !dry_run ? &*journal : nullptr;
  // Kept beside `progress.left` because a file that kept its time counts as restored, yet must
  // prevent kExitNormal.
  bool all_well = true;
  std::optional<JournalEntry> entry;
  const auto& records = contents->records;
  // Backwards, because a file rewritten twice carries the later change on top, and that one has to
  // come off before the earlier one fits.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    // Asked between records, so a break noticed here never splits the undo of one line.
    if (platform.TakeBreakRequest()) {
      output.Tell(journal_path, "undo stopped by a break; run it again to undo the rest");
      // The current record has not been tried and counts too: with 5 records and 2 done, this adds
      // 3. That alone rules out kExitNormal.
      progress.left += static_cast<int>(records.rend() - record);
      break;
    }
    // A nonzero error ends the undo, while success with an empty `entry` only refuses this one
    // line below.
    if (int error = journal->EntryOf(*record, entry)) {
      output.Tell(journal_path, "the journal cannot be read: " + platform.ErrorWords(error) +
                                    "; the undo stopped, run it again to undo the rest");
      progress.left += static_cast<int>(records.rend() - record);
      all_well = false;
      break;
    }
    std::string_view refusal;
    // This test must come first, since the next two dereference `entry`.
    if (!entry) {
      refusal = "changed while the undo read it and was not obeyed";
    } else if (!IsPlainHostPath(entry->host_path)) {
      refusal = "names its file by a path that is not plain and was not obeyed";
    } else if (!AdoptionCanHaveWritten(*entry)) {
      refusal = "is not one that an adoption writes and was not obeyed";
    }
    if (!refusal.empty()) {
      output.Tell(journal_path, LineText(record->line, refusal));
      account.Refused(*record, entry ? &*entry : nullptr, refusal);
      // A refused line is not added to `progress.left`, so the totals leave it out and this flag
      // alone carries it to the exit code.
      all_obeyed = false;
      continue;
    }
    // `steps` is null in a dry run and for an older journal, the two cases in which nothing may be
    // added to the journal.
    UndoResult result = UndoEntry(platform, *entry, *record, steps, dry_run);
    const std::string words = OutcomeText(platform, result, dry_run);
    account.Obeyed(*record, *entry, OutcomeName(result.outcome, dry_run), words);
    switch (result.outcome) {
      case UndoOutcome::Restored:
        ++progress.restored;
        break;
      case UndoOutcome::AlreadyUndone:
        ++progress.already;
        break;
      case UndoOutcome::TimeLeft:
      case UndoOutcome::TimeNotRecorded:
      case UndoOutcome::TimeOfUndoLost:
      case UndoOutcome::TimeNotSet:
        ++progress.restored;
        all_well = false;
        output.Tell(EscapePath(entry->host_path), words);
        break;
      // A partly restored file lands here as well and counts as left, because another undo is
      // needed to finish it.
      default:
        ++progress.left;
        output.Tell(EscapePath(entry->host_path), words);
        break;
    }
    // JournalUnwritten carries the journal's failure in `error`; with the other outcomes it comes
    // in `journal_error`, so a file can be restored and the journal still have failed.
    int journal_error =
        result.outcome == UndoOutcome::JournalUnwritten ? result.error : result.journal_error;
    if (journal_error != 0) {
      // A line cut short by the failure would run into the next one: the undo writes no more.
      output.Tell(journal_path, "the journal could not be written whole (" +
                                    platform.ErrorWords(journal_error) +
                                    "); the undo stopped, run it again to undo the rest");
      // The switch has already counted this record, hence the 1 taken off: if the second of 5
      // records fails, 4 - 1 = 3 are added, and 2 + 3 make 5.
      progress.left += static_cast<int>(records.rend() - record) - 1;
      // Needed when the failure comes at the last record to be undone: nothing is then added to
      // `left`, and a restored file would otherwise end in kExitNormal.
      all_well = false;
      break;
    }
  }
  account.Totals(progress);
  // Lines already undone do not count against the result, so repeating a completed undo can end in
  // kExitNormal.
  return progress.left == 0 && all_well && all_obeyed ? kExitNormal : kExitNotAllUndone;
}

}  // namespace

int RunUndo(Platform& platform, const std::string& journal_path, const RunOptions& options) {
  Console console(platform, options.json);
  RunOutput output(platform, console, nullptr);
  UndoAccount account(console, options.json, options.dry_run);
  UndoProgress progress;
  int code;
  try {
    code = Undo(platform, output, account, journal_path, options.dry_run, progress);
  } catch (const std::bad_alloc&) {
    std::string done = progress.restored == 0
                           ? std::string("no file was put back")
                           : std::to_string(progress.restored) +
                                 (progress.restored == 1 ? " file was" : " files were") +
                                 " put back";
    output.Tell(journal_path,
                "no memory left; the undo stopped, " + done + "; run it again to finish");
    // Final even if the report does not reach its reader, since only kExitNormal is replaced
    // below. End still runs, as it stands first in that test.
    code = kExitOutOfMemory;
  }
  // A report that did not reach its reader is an undo not wholly done.
  if (!output.End() && code == kExitNormal) code = kExitNotAllUndone;
  return code;
}

}  // namespace vestralo
