#include "run/undo_run.h"

#include "fax/journal.h"
#include "fax/undo.h"
#include "run/console.h"
#include "run/run_driver.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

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
  switch (result.outcome) {
    case UndoOutcome::Restored:
      return dry_run ? "would be restored" : "restored";
    case UndoOutcome::AlreadyUndone:
      return "already undone";
    case UndoOutcome::Changed:
      return "changed since, left alone";
    case UndoOutcome::Replaced:
      return "replaced since, left alone";
    case UndoOutcome::Refused:
      break;
  }
  return "left alone (" + RefusalText(platform, result.error) + ")";
}

}  // namespace

int RunUndo(Platform& platform, const std::string& journal_path, bool dry_run) {
  std::string problem;
  std::optional<JournalContents> contents = ReadJournal(platform, journal_path, problem);
  if (!contents) {
    platform.WriteStderr(UserMessage(journal_path, problem));
    return kJournalUnusable;
  }
  for (std::size_t number : contents->broken_lines) {
    platform.WriteStderr(UserMessage(journal_path, "line " + std::to_string(number) +
                                                       " is cut short or damaged and was ignored"));
  }
  Console console(platform);
  // The report comes first where both go to one terminal.
  auto tell = [&](std::string_view path, std::string_view words) {
    console.Flush();
    platform.WriteStderr(UserMessage(path, words));
  };
  int restored = 0;
  int already = 0;
  int left = 0;
  for (auto entry = contents->entries.rbegin(); entry != contents->entries.rend(); ++entry) {
    if (platform.TakeBreakRequest()) {
      tell(journal_path, "undo stopped by a break; run it again to undo the rest");
      left += static_cast<int>(contents->entries.rend() - entry);
      break;
    }
    UndoResult result = UndoEntry(platform, *entry, dry_run);
    std::string path = EscapePath(entry->host_path);
    console.PrintText(OutcomeText(platform, result, dry_run) + ": " + path, Ending::LineEnd);
    if (result.outcome == UndoOutcome::Restored) {
      ++restored;
    } else if (result.outcome == UndoOutcome::AlreadyUndone) {
      ++already;
    } else {
      ++left;
      tell(path, OutcomeText(platform, result, false));
    }
  }
  console.PrintText(std::to_string(restored) + (dry_run ? " would be restored, " : " restored, ") +
                        std::to_string(already) + " already undone, " + std::to_string(left) +
                        " left alone",
                    Ending::LineEnd);
  console.Flush();
  return left == 0 ? 0 : kNotAllUndone;
}

}  // namespace vestralo
