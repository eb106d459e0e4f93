// The one table from host errors (errno) to the error numbers that the file services raise.
#pragma once

#include <optional>

#include "base/run_error.h"

namespace vestralo {

/// The kind of host call that failed: the same errno can mean different errors in each.
enum class HostCall {
  Open,      // opening a channel
  Read,      // a channel's block read
  Write,     // a channel's positioned write
  Close,     // closing a channel
  List,      // listing the directory of a search
  DateTime,  // the calls of the file date-time text, which fail quietly
};

/// The error number for the errno of the failed call. The critical errors (a write-protected
/// or missing medium, an unknown unit, a device failure) count in every call; an errno that the
/// table does not name is "Path/File access error" (75) for the channel calls and no error at
/// all for a listing and the date-time text, which pass over it. ENOENT on an open is "File not
/// found" (53): whether the directory is missing too is for the caller to ask.
std::optional<ErrorNumber> HostErrorNumber(int host_error, HostCall call);

}  // namespace vestralo
