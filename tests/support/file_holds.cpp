#include "support/file_holds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#ifdef VESTRALO_PROGRAM_ON_WINDOWS
#include <cerrno>
#include <system_error>

#include "support/wine_helper.h"
#else
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace vestralo::test {

void MakeReadOnly(const std::string& path) {
#ifdef VESTRALO_PROGRAM_ON_WINDOWS
  Helper({"readonly", WindowsPath(path)});
#else
  EXPECT_EQ(chmod(path.c_str(), 0444), 0) << path;
#endif
}

#ifdef VESTRALO_PROGRAM_ON_WINDOWS
// The helper prints "held" once it has the file open, and closes it when its standard input
// ends, so the test knows both moments without waiting on a clock.
HeldElsewhere::HeldElsewhere(const std::string& path, HoldFor hold, HoldWith with) {
  EXPECT_EQ(with, HoldWith::kHostsOwnWay) << "the Windows program meets no record locks";
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  if (pipe2(out, O_CLOEXEC) != 0) {
    int error = errno;
    close(in[0]);
    close(in[1]);
    throw std::system_error(error, std::generic_category(), "pipe2");
  }
  Launch launch;
  launch.words = {"hold", hold == HoldFor::kWriting ? "write" : "read", WindowsPath(path)};
  // A string, not the literal: GCC 12 at -O3 warns of an overlap that cannot happen when a
  // literal is assigned here (-Wrestrict).
  launch.directory = std::string("/");
  launch.options.program = VESTRALO_WINE_HELPER;
  launch.handles[0] = in[0];
  launch.handles[1] = out[1];
  helper_.emplace(launch);
  close(in[0]);
  close(out[1]);
  fd_ = in[1];
  char held[5] = {};
  EXPECT_EQ(read(out[0], held, 4), 4) << path;
  EXPECT_EQ(std::string(held), "held") << path;
  close(out[0]);
}

HeldElsewhere::~HeldElsewhere() {
  close(fd_);
  EXPECT_EQ(helper_->Reap(), 0);
}
#else
HeldElsewhere::HeldElsewhere(const std::string& path, HoldFor hold, HoldWith with)
    : fd_(open(path.c_str(), (hold == HoldFor::kWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC)) {
  EXPECT_GE(fd_, 0) << path;
  if (with == HoldWith::kRecordLock) {
    struct flock record = {};
    record.l_type = hold == HoldFor::kWriting ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd_, F_SETLK, &record), 0) << path;
  } else {
    EXPECT_EQ(flock(fd_, hold == HoldFor::kWriting ? LOCK_EX : LOCK_SH), 0) << path;
  }
}

HeldElsewhere::~HeldElsewhere() { close(fd_); }
#endif

}  // namespace vestralo::test
