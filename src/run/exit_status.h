// Every exit status that the program sets, in one list. A run's report that ends with an error
// ("Error #", its number, " occured") exits with that number; the statuses here are the others.
#pragma once

#include "base/run_error.h"

namespace vestralo {

/// A normal end, the help, the version line, and a run stopped by a break.
inline constexpr int kExitNormal = 0;
/// An undo that left at least one line not undone.
inline constexpr int kExitNotAllUndone = 1;
/// A command line that cannot be obeyed: nothing was read or written.
inline constexpr int kExitUsage = 2;
/// A run or an undo whose journal cannot be used; nothing else was done.
inline constexpr int kExitJournalUnusable = 3;
/// A run or an undo that ran out of memory, as the run's error number for it.
inline constexpr int kExitOutOfMemory = static_cast<int>(ErrorNumber::OutOfStringSpace);
/// An internal failure: an error met while the run's error report or its end was under way.
inline constexpr int kExitInternalFailure = 255;

}  // namespace vestralo
