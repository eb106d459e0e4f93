// Putting back one file as its journal line says it was before the run.
#pragma once

#include <optional>

#include "fax/journal.h"
#include "fax/journal_line.h"
#include "platform/platform.h"

namespace vestralo {

/// Whether an adoption can have written the line: positions 13, 15 and 16 only, each at most
/// once, 15 and 16 both, 15 becoming 02h, 16 becoming 00h and 13 becoming 04h from a byte that
/// is not a digit 2 to 9, nothing but 00h recorded past the old end, and 13 among them where
/// the file ended before it. A journal can be forged and undo may run as root: it obeys no
/// other line.
bool AdoptionCanHaveWritten(const JournalEntry& entry);

enum class UndoOutcome {
  Restored,          // the run's bytes were there and are undone (with a dry run: would be)
  AlreadyUndone,     // the file holds its old size, old bytes and old time: nothing to do
  TimeLeft,          // the old bytes are back, but the file changed after the run: its time stays
  TimeNotRecorded,   // the old bytes are back, but the journal holds no time of the run's writes
  TimeOfUndoLost,    // the old bytes are back, but an earlier undo stopped before it recorded
                     // the time of its writes
  TimeNotSet,        // the old bytes are back, but setting the old time failed; `error` says why
  PartlyRestored,    // a write failed after some of the old bytes were back; `error` says why
  Changed,           // the file holds other bytes or another size than the run left
  Replaced,          // another file stands under the path now
  Refused,           // the file could not be opened for writing or put back; `error` says why
  JournalUnwritten,  // the journal could not be written before the file: it was left alone
};

struct UndoResult {
  UndoOutcome outcome = UndoOutcome::Refused;
  int error =
      0;  // the host error, for `TimeNotSet`, `PartlyRestored`, `Refused`, `JournalUnwritten`
  int journal_error = 0;  // the host error of the journal's line after the writes, which failed
};

/// Opens the file as an adoption does (no link followed, a read-only or locked file refused,
/// the adoption's locks held), and when it is still the file of the line and holds nothing but
/// what the run wrote (all of it, or the part that an interrupted run or undo had written),
/// writes back the old bytes and cuts the file back to its old size. The old modification time
/// goes back only where the file's present time is one that the journal records as its own
/// (see JournalRecord), or its old time: never over a later change. With `journal`, the undo
/// records its steps there: a line before its writes, and one with the time they gave the file
/// at once after them, so that a second undo finishes what a stopped one began. A dry run opens
/// the file read-only and writes nothing.
UndoResult UndoEntry(Platform& platform, const JournalEntry& entry, const JournalRecord& record,
                     JournalToUndo* journal, bool dry_run);

}  // namespace vestralo
