// Turning a name or pattern the user typed into a full path: a drive, its directories, a name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestralo {

struct QualifiedName {
  std::string text;       // the drive ("C:"), the directory path and the name
  bool wildcard = false;  // whether the last component holds "*" or "?"
};

/// The drive that the text begins with ("A:" to "Z:", either case) as a number, 1 for A: to 26
/// for Z:, or 0 when it begins with none. Raises 68 for a drive part that is no letter.
int DriveOf(std::string_view text);

/// The drive that a qualified name begins with, as a number. Drive 0, the current directory's
/// own where that lies on no lettered drive (a share named by its path), is written "@:", which
/// no typed text can name.
int DriveOfQualified(std::string_view qualified);

/// Qualifies the text on the drive (its number: the text's own drive part, else the current
/// drive): the drive, then, for a text that does not start at the root, `current_directory`
/// (that drive's current directory in its "\dir\dir" form; nullptr when it cannot be had,
/// which raises 68), then the text with a-z upper-cased and every component cut to the 8.3
/// form. "." and ".." components are dropped with what they name. Raises 64 for a refused
/// character, a bad "." component, a second "." in a component, or a result longer than
/// `limit`.
QualifiedName QualifyName(std::string_view text, int drive, const std::string* current_directory,
                          std::size_t limit);
/// The same into `qualified`, whose text keeps its storage.
void QualifyName(std::string_view text, int drive, const std::string* current_directory,
                 std::size_t limit, QualifiedName& qualified);

/// A host directory path below its drive's root ("/home/user/fax") in the "\home\user\fax"
/// form, bytes unchanged.
std::string DosDirectory(std::string_view host_path);

}  // namespace vestralo
