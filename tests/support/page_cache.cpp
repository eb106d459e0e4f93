// What the page cache holds of a test's files, asked of the POSIX host.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/temp_dir.h"

namespace vestralo::test {

bool TempDir::Evict(const std::string& name, std::int64_t from) const {
  int fd = open((*this / name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info = {};
  bool evicted = fstat(fd, &info) == 0 && fdatasync(fd) == 0 &&
                 posix_fadvise(fd, from, 0, POSIX_FADV_DONTNEED) == 0;
  // Asked of the file's mapping, the page cache says which pages it still holds.
  long page = sysconf(_SC_PAGESIZE);
  auto length = static_cast<std::size_t>(info.st_size);
  void* map = evicted && length > 0 ? mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
  if (map == MAP_FAILED) evicted = false;
  if (map != nullptr && map != MAP_FAILED) {
    std::vector<unsigned char> resident((length + static_cast<std::size_t>(page) - 1) /
                                        static_cast<std::size_t>(page));
    evicted = mincore(map, length, resident.data()) == 0;
    for (std::size_t i = static_cast<std::size_t>(from / page); i < resident.size(); ++i) {
      if ((resident[i] & 1) != 0) evicted = false;
    }
    munmap(map, length);
  }
  close(fd);
  return evicted;
}

}  // namespace vestralo::test
