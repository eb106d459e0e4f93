// The host services on POSIX (Linux): the only place that includes the host's headers.
#pragma once

#include "platform/platform.h"

struct flock;

namespace vestralo {

/// Prepares the process for a run, once, at the entry point: a closed standard handle is opened
/// on /dev/null (so that no file the program opens can receive console output), SIGPIPE and
/// SIGXFSZ are ignored and SIGINT becomes the break request.
void PrepareProcess();

class PosixPlatform : public Platform {
 public:
#define VESTRALO_DECLARE_CALL(result, name, parameters, arguments) result name parameters override;
  VESTRALO_PLATFORM_CALLS(VESTRALO_DECLARE_CALL)
#undef VESTRALO_DECLARE_CALL

 protected:
  // The two lock calls of an open: 0, or -1 with errno set. Tests put failing ones in their
  // place, since no other means of fault injection reaches them.
  /// flock(2).
  virtual int Flock(int fd, int operation);
  /// fcntl(2) with an open file description record lock command.
  virtual int RecordLock(int fd, int command, struct flock& record);

 private:
  int LockWholeFile(int fd, Access access);
  int LockJournal(int fd);
};

}  // namespace vestralo
