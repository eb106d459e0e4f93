// A file's time stamps as the POSIX host keeps them, for the tests that show a run changed none.
#pragma once

#include <sys/stat.h>

#include <string>

#include "support/program_host.h"

namespace vestralo::test {

/// A file's access, modification and change times.
struct FileStamps {
  struct timespec access, modify, change;
  bool operator==(const FileStamps& other) const {
    auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return same(access, other.access) && same(modify, other.modify) && same(change, other.change);
  }
};

inline FileStamps StampsOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return {info.st_atim, info.st_mtim, info.st_ctim};
}

/// The file's stamps, to compare with those it had `before` a run that only read it: under Wine
/// the access time is taken from `before`, since Windows has no way to read a file and leave its
/// access time.
inline FileStamps StampsAfterReading(const std::string& path, const FileStamps& before) {
  FileStamps now = StampsOf(path);
  if (kProgramOnWindows) now.access = before.access;
  return now;
}

}  // namespace vestralo::test
