// The words that say why a journal cannot be opened, for the run's journal and the undo's.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vestralo {

/// The words for a failed open of the journal, from its host error.
std::string JournalOpenProblem(Platform& platform, int error);

}  // namespace vestralo
