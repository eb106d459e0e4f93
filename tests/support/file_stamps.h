// A file's time stamps as the POSIX host keeps them, for the tests that show a run changed none.
#pragma once

#include <sys/stat.h>

#include <string>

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

}  // namespace vestralo::test
