// Turning a name or pattern the user typed into a full path of the one drive, C:.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestralo {

struct QualifiedName {
  std::string text;       // "C:", the directory path and the name
  bool wildcard = false;  // whether the last component holds "*" or "?"
};

/// Qualifies the text: the drive (only C: exists; any other raises 68), then, for a text that
/// does not start at the root, `current_directory` (the directory in its "\dir\dir" form;
/// nullptr when it cannot be had, which raises 68), then the text with a-z upper-cased and every
/// component cut to the 8.3 form. "." and ".." components are dropped with what they name.
/// Raises 64 for a refused character, a bad "." component, a second "." in a component, or a
/// result longer than `limit`.
QualifiedName QualifyName(std::string_view text, const std::string* current_directory,
                          std::size_t limit);

/// A host directory path ("/home/user/fax") in the "\home\user\fax" form, bytes unchanged.
std::string DosDirectory(std::string_view host_path);

}  // namespace vestralo
