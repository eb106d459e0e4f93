// Putting back one file as its journal line says it was before the run.
#pragma once

#include "fax/journal.h"
#include "platform/platform.h"

namespace vestralo {

enum class UndoOutcome {
  Restored,       // the run's bytes were there and are undone (with a dry run: would be)
  AlreadyUndone,  // the file holds its old size, old bytes and old time: nothing to do
  Changed,        // the file holds other bytes or another size than the run left
  Replaced,       // another file stands under the path now
  Refused,        // the file could not be opened for writing or put back; `error` says why
};

struct UndoResult {
  UndoOutcome outcome = UndoOutcome::Refused;
  int error = 0;  // the errno, for `Refused`
};

/// Opens the file as an adoption does (no link followed, a read-only or locked file refused,
/// the adoption's locks held), and when it is still the file of the line and holds nothing but
/// what the run wrote (all of it, or the part that an interrupted run or undo had written),
/// writes back the old bytes, cuts the file back to its old size and sets its old modification
/// time. A dry run opens it read-only and writes nothing.
UndoResult UndoEntry(Platform& platform, const JournalEntry& entry, bool dry_run);

}  // namespace vestralo
