/*
 * Turns the host error of a failed journal open into words: a link, a directory and a lock get
 * fixed sentences, while every other kind also carries the platform's own error words.
 */
#include "fax/journal_problem.h"

namespace vestralo {

std::string JournalOpenProblem(Platform& platform, int error) {
  switch (platform.KindOf(error)) {
    case HostErrorKind::IsALink:
      return "the journal is a symbolic link";
    case HostErrorKind::IsADirectory:
      return "the journal is a directory";
    case HostErrorKind::Locked:
      return "the journal is in use by another run or undo";
    case HostErrorKind::AccessRefused:
      return "the journal is not a regular file or cannot be opened: " + platform.ErrorWords(error);
    default:
      return "the journal cannot be opened: " + platform.ErrorWords(error);
  }
}

}  // namespace vestralo
