// What makes a host path whole and plain, on each host, and a journal line's path from the
// other kind of host.
#pragma once

#include <cstddef>
#include <string_view>

namespace vestralo {

/// Whether the host path names its file whatever the working directory: on Linux it begins
/// with "/"; on Windows with a drive's root ("C:/") or a share's ("//server/share/"), in the
/// program's host form with "/" between the names.
bool IsWholeHostPath(std::string_view path);
/// Whether the path is whole and names its file in the one way that an adoption records it:
/// after its root, names that are neither empty (a doubled or a last separator), "." nor "..",
/// and on Windows hold no "\", which the host takes as a separator.
bool IsPlainHostPath(std::string_view path);
/// Whether the path is not whole here but whole on the other kind of host: the path of a
/// journal line written there.
bool IsOtherHostsPath(std::string_view path);

/// The length of the root that a whole path begins with in each kind of host's form ("/";
/// "C:/" or "//server/share/"), or 0 where the path is not whole there.
std::size_t PosixRootLength(std::string_view path);
std::size_t WindowsRootLength(std::string_view path);
/// Whether the names after the root, parted by any of the separators, are all plain.
bool HoldsPlainNames(std::string_view names, std::string_view separators);

}  // namespace vestralo
