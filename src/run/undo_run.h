// --undo FILE: putting back, from the last line of a journal to the first, what runs rewrote.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vestralo {

/// The exit code of an undo that left at least one line not undone.
inline constexpr int kNotAllUndone = 1;

/// Undoes every line of the journal that an adoption can have written, holding the journal
/// exclusively throughout, recording its own steps in it, reporting each file on standard
/// output and on standard error each file not wholly put back and each line not obeyed.
/// Returns 0 when every line was undone or was undone already, `kNotAllUndone` when one was
/// not, a line was not obeyed, a file kept its time, the report or the journal could not be
/// written or a break stopped the undo; `kJournalUnusable` when the journal cannot be opened
/// for writing or read, is not one, or breaks the trust rule, in which case nothing was
/// touched; 14 when memory ran out. A dry run writes nothing and says what it would do.
int RunUndo(Platform& platform, const std::string& journal_path, bool dry_run);

}  // namespace vestralo
