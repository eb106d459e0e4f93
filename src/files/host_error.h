// Host failures that stand for the file system's critical errors: no retry, no question, the
// error number at once.
#pragma once

namespace vestralo {

/// The error number for a host errno that counts as a critical error (a write-protected or
/// missing medium, an unknown unit, a device failure), or 0 for an ordinary failure.
int CriticalError(int error_code);

}  // namespace vestralo
