// A file that its host refuses to the program under test, made the way that host's users make
// it: read-only, or held by another process for reading or for writing while the program runs.
// The test side runs on Linux either way; what differs is the host of the program.
#pragma once

#include <optional>
#include <string>

#include "support/program_launch.h"

namespace vestralo::test {

/// Makes the file read-only: without write permission on Linux (chmod 0444), which the program
/// honours even where the kernel would let root write; with the read-only attribute under Wine.
void MakeReadOnly(const std::string& path);

/// What another process has the file open for.
enum class HoldFor { kReading, kWriting };

/// How it holds the file: as programs of the host do (a shared or an exclusive flock on Linux;
/// under Wine the share mode of its open: reading sharing reading, or writing sharing nothing),
/// or with a POSIX record lock (fcntl), which only the Linux program meets.
enum class HoldWith { kHostsOwnWay, kRecordLock };

/// Another process holding the file for the life of this: on Linux the test process itself, on
/// a descriptor of its own; under Wine a second Windows process (wine_helper), which has the
/// file open once this returns and closes it before the destructor returns.
class HeldElsewhere {
 public:
  HeldElsewhere(const std::string& path, HoldFor hold, HoldWith with = HoldWith::kHostsOwnWay);
  ~HeldElsewhere();
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

 private:
  int fd_ = -1;                  // the locked file on Linux; the helper's standard input under Wine
  std::optional<Child> helper_;  // under Wine
};

}  // namespace vestralo::test
