/*
 * Turns a host error or a journal's facts into the words that refuse it. One function serves a
 * failed open; the other judges an open handle and returns an empty string only when no rule is
 * broken.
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
      // The kind alone does not tell which of the two causes it was, so the host's own words
      // follow.
      return "the journal is not a regular file or cannot be opened: " + platform.ErrorWords(error);
    default:
      return "the journal cannot be opened: " + platform.ErrorWords(error);
  }
}

std::string JournalTrustProblem(Platform& platform, int handle, const FileFacts& facts,
                                const std::string& path, std::string_view who) {
  if (!facts.regular) return "the journal is not a regular file";
  if (facts.links > 1) {
    // A second name may be another user's link to a file of this one's.
    return "the journal has more than one name (a hard link); copy it to give it one name";
  }
  // Accepted before the owner's name is looked up: only the two refusals below need it, and a
  // failed lookup is itself a refusal.
  if (facts.owned_by_caller && !facts.writable_by_others) return {};
  std::string owner;
  if (int error = platform.OwnerName(handle, owner)) {
    return "the journal's owner cannot be had: " + platform.ErrorWords(error);
  }
  if (!facts.owned_by_caller) {
    return "the journal belongs to " + owner + ", not to the user who runs " + std::string(who);
  }
  return "the journal may be written by others than its owner " + owner + "; chmod go-w " + path +
         " makes it the owner's alone";
}

}  // namespace vestralo
