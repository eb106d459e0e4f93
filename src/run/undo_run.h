// --undo FILE: putting back, from the last line of a journal to the first, what runs rewrote.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vestralo {

/// The exit code of an undo that left at least one line not undone.
inline constexpr int kNotAllUndone = 1;

/// Undoes every line of the journal, reporting each file on standard output and each file left
/// alone on standard error. Returns 0 when every line was undone or was undone already,
/// `kNotAllUndone` when one was not (or a break stopped the undo), and `kJournalUnusable` when
/// the journal cannot be read or is not one, in which case nothing was touched. A dry run
/// writes nothing and says what it would do.
int RunUndo(Platform& platform, const std::string& journal_path, bool dry_run);

}  // namespace vestralo
