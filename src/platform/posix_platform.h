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
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

#define VESTRALO_DECLARE_CALL(result, name, parameters, arguments) result name parameters override;
  VESTRALO_PLATFORM_CALLS(VESTRALO_DECLARE_CALL)
#undef VESTRALO_DECLARE_CALL

 private:
  FileFacts FactsOf(const struct stat& info) const;
  /// Holds the working directory, at the first call that needs it: 0, or the host error that
  /// the open met, which each call that needs the handle then gives.
  int HoldWorkingDirectory();

  unsigned user_;  // the effective user, a fact of the process asked once
  int working_ = -1;
  int working_error_ = 0;
  // The working directory's path as `DriveDirectory` gave it, for the directories below it to
  // be opened from the held handle, not by a text that a rename above could redirect.
  std::string working_path_;
};

}  // namespace vestralo
