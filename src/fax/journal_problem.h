// The words that say why a journal cannot be used, for the run's journal and the undo's.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vestralo {

/// The words for a failed open of the journal, from its host error.
std::string JournalOpenProblem(Platform& platform, int error);

/// Undo may run with more rights than the journal's writer, so a journal is used only where
/// nobody but its user can have written it: a regular file with one name, owned by the user
/// who runs the program (`who`: "vestralo", "this undo"), that its group and others may not
/// write. The words of what it breaks, empty when it breaks nothing; the handle's facts decide,
/// never the path, which another user may have pointed elsewhere since the open.
std::string JournalTrustProblem(Platform& platform, int handle, const FileFacts& facts,
                                const std::string& path, std::string_view who);

}  // namespace vestralo
