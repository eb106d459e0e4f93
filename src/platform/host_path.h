// What makes a host path whole, on each host.
#pragma once

#include <string_view>

namespace vestralo {

/// Whether the host path names its file whatever the working directory: on Linux it begins
/// with "/"; on Windows with a drive's root ("C:/") or a share's ("//server/share/"), in the
/// program's host form with "/" between the names.
bool IsWholeHostPath(std::string_view path);

}  // namespace vestralo
