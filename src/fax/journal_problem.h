// The words that say why a journal cannot be opened, for the run's journal and the undo's.
#pragma once

#include <string>

namespace vestralo {

/// The words for a failed open of the journal, from its errno.
std::string JournalOpenProblem(int error);
/// The host's words for the errno.
std::string ErrorWords(int error);

}  // namespace vestralo
