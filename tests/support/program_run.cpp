/*
 * Runs the program to its end with its output captured, and provides the temporary directories in
 * which tests prepare and inspect files. RunProgram starts a Child, drains its pipes and only then
 * reaps it, since a program blocked on a full pipe could not exit. DrainPipes takes over the read
 * ends it is given and closes them.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/program_launch.h"

namespace vestralo::test {

void DrainPipes(int out_fd, int err_fd, ProgramResult& result) {
  // Both pipes are watched together: reading one to its end first could leave the program blocked
  // writing to the other.
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up also leads to a read, which returns any remaining bytes before the 0 that closes
      // the pipe. poll ignores the entry once its descriptor is -1.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory,
                         const ProgramSetup& setup) {
  int in = open(setup.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = setup.stdout_path.empty()
                ? -1
                : open(setup.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int out_pipe[2];
  int err_pipe[2];
  if (in < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  Launch launch;
  launch.words = words;
  launch.command_prefix = setup.command_prefix;
  launch.directory = directory;
  launch.environment = setup.environment;
  launch.handles[0] = in;
  // A given descriptor wins over a path, and a path over the pipe. An unused output pipe loses its
  // last write end below, so draining sees it end at once.
  launch.handles[1] = setup.stdout_fd >= 0 ? setup.stdout_fd : out >= 0 ? out : out_pipe[1];
  launch.handles[2] = err_pipe[1];
  ProgramResult result;
  {
    Child child(launch);
    for (int fd : {in, out, out_pipe[1], err_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
    DrainPipes(out_pipe[0], err_pipe[0], result);
    result.exit_code = child.Reap();
  }
  return result;
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so afterwards the pattern is the real path.
  std::string pattern = std::filesystem::temp_directory_path() / "vestralo-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests make files read-only; the owner can still remove them once the directory is open.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(*this / name, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream file(*this / name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool TempDir::Evict(const std::string& name, off_t from) const {
  int fd = open((*this / name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info = {};
  // Dirty pages are not dropped, so the data is synced first. A length of 0 means up to the end of
  // the file.
  bool evicted = fstat(fd, &info) == 0 && fdatasync(fd) == 0 &&
                 posix_fadvise(fd, from, 0, POSIX_FADV_DONTNEED) == 0;
  // Asked of the file's mapping, the page cache says which pages it still holds.
  long page = sysconf(_SC_PAGESIZE);
  auto length = static_cast<std::size_t>(info.st_size);
  // An empty file cannot be mapped and has no pages to check, so its result stands.
  void* map = evicted && length > 0 ? mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
  if (map == MAP_FAILED) evicted = false;
  if (map != nullptr && map != MAP_FAILED) {
    // One byte for each page, rounded up: 4097 bytes in pages of 4096 need 2.
    std::vector<unsigned char> resident((length + static_cast<std::size_t>(page) - 1) /
                                        static_cast<std::size_t>(page));
    evicted = mincore(map, length, resident.data()) == 0;
    // Pages before `from` may stay: with 4096-byte pages, 8192 starts the check at page 2. The low
    // bit marks a resident page.
    for (std::size_t i = static_cast<std::size_t>(from / page); i < resident.size(); ++i) {
      if ((resident[i] & 1) != 0) evicted = false;
    }
    munmap(map, length);
  }
  close(fd);
  return evicted;
}

std::map<std::string, std::string> TempDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    // is_regular_file follows links, so a link to a file has to be excluded separately.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      std::string relative = std::filesystem::relative(entry.path(), path_);
      files[relative] = Read(relative);
    }
  }
  return files;
}

}  // namespace vestralo::test
