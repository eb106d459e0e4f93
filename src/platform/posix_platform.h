// The host services on POSIX (Linux): the only place that includes the host's headers.
#pragma once

#include "platform/platform.h"

struct stat;

namespace vestralo {

/// Prepares the process for a run, once, at the entry point: a closed standard handle is opened
/// on /dev/null (so that no file the program opens can receive console output), SIGPIPE and
/// SIGXFSZ are ignored and SIGINT becomes the break request.
void PrepareProcess();

class PosixPlatform : public Platform {
 public:
  PosixPlatform();

#define VESTRALO_DECLARE_CALL(result, name, parameters, arguments) result name parameters override;
  VESTRALO_PLATFORM_CALLS(VESTRALO_DECLARE_CALL)
#undef VESTRALO_DECLARE_CALL

 private:
  FileFacts FactsOf(const struct stat& info) const;

  unsigned user_;  // the effective user, a fact of the process asked once
};

}  // namespace vestralo
