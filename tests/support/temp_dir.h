// A test's own directory under the host's temporary directory, removed with everything in it,
// and the bytes of its files: the same on every host.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vestralo::test {

/// A temporary directory that is removed with everything in it. Its path is in the host's form
/// with "/" between the names, as the platform takes host paths.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  /// Drops the file's pages from `from` on out of the page cache, as memory pressure would, so
  /// that reading them waits for the disk. False where they stay (a file system in memory).
  /// POSIX only (page_cache.cpp).
  bool Evict(const std::string& name, std::int64_t from = 0) const;
  /// Every regular file below the directory with its bytes, by relative path.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::string path_;
};

}  // namespace vestralo::test
