// --undo FILE: putting back, from the last line of a journal to the first, what runs rewrote.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/run_options.h"

namespace vestralo {

/// Undoes every line of the journal that an adoption can have written, holding the journal
/// exclusively throughout, recording its own steps in it, reporting each file on standard
/// output (with --json, an object for each adoption line obeyed or refused, and the totals)
/// and on standard error each file not wholly put back and each line not obeyed.
/// Returns 0 when every line was undone or was undone already, `kExitNotAllUndone` when one was
/// not, a line was not obeyed, a file kept its time, the report or the journal could not be
/// written or a break stopped the undo; `kExitJournalUnusable` when the journal cannot be opened
/// for writing or read, is not one, or breaks the trust rule, in which case nothing was
/// touched; `kExitOutOfMemory` when memory ran out. A dry run (`-n`) writes nothing and says
/// what it would do.
int RunUndo(Platform& platform, const std::string& journal_path, const RunOptions& options);

}  // namespace vestralo
