#include "fax/journal_problem.h"

#include <cerrno>
#include <system_error>

namespace vestralo {

std::string ErrorWords(int error) { return std::generic_category().message(error); }

std::string JournalOpenProblem(int error) {
  switch (error) {
    case ELOOP:
      return "the journal is a symbolic link";
    case EISDIR:
      return "the journal is a directory";
    case EWOULDBLOCK:
      return "the journal is in use by another run or undo";
    case EACCES:
      return "the journal is not a regular file or cannot be opened: " + ErrorWords(error);
    default:
      return "the journal cannot be opened: " + ErrorWords(error);
  }
}

}  // namespace vestralo
