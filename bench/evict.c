// Makes the regular files of a directory cold for bench/run.sh: writes back the file system's
// dirty pages, drops each file's cached pages with POSIX_FADV_DONTNEED and then checks with
// mincore(2) that not one page of any file is still resident. It needs no privilege, only files
// that the caller owns or may write, without which mincore would not tell. A page that stays
// cached fails the run: a cold timing over warm files would be a warm timing that says cold.
// With --warm it does the opposite, for the warm timings: reads every file whole and checks that
// every page is resident, since a host that reclaims memory it sees unused (a virtual machine's
// balloon or DAMON) can take pages from between two warm runs.
//   bench_evict DIRECTORY           evict, verify, exit 1 if a page remains
//   bench_evict --warm DIRECTORY    read, verify, exit 1 if a page is missing
//   bench_evict --count DIRECTORY   print the resident pages and the pages in all, evict nothing
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// A page that is being written back or is mapped elsewhere is kept by the advice; a few more
// rounds of writeback and advice let such a page go before the file is called warm.
enum { kRounds = 4 };

static long g_page_size;

static void Fail(const char* what, const char* name) {
  fprintf(stderr, "bench_evict: %s: %s: %s\n", name, what, strerror(errno));
  exit(1);
}

// The file's pages that are in the page cache, counted through a shared read-only mapping.
static size_t ResidentPages(int fd, off_t size, const char* name, size_t* pages) {
  *pages = (size_t)((size + g_page_size - 1) / g_page_size);
  if (*pages == 0) return 0;
  void* map = mmap(NULL, (size_t)size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) Fail("mmap", name);
  unsigned char* vector = malloc(*pages);
  if (vector == NULL) Fail("malloc", name);
  if (mincore(map, (size_t)size, vector) != 0) Fail("mincore", name);
  size_t resident = 0;
  for (size_t i = 0; i < *pages; ++i) resident += vector[i] & 1;
  free(vector);
  munmap(map, (size_t)size);
  return resident;
}

// Opens a regular file of the directory for the advice and the check, or returns -1 for an
// entry that is something else. Refuses a file whose residency mincore would hide.
static int OpenFile(int dir_fd, const char* name, struct stat* st) {
  int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return -1;
    Fail("open", name);
  }
  if (fstat(fd, st) != 0) Fail("fstat", name);
  if (!S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
  if (st->st_uid != geteuid() && geteuid() != 0 && faccessat(dir_fd, name, W_OK, 0) != 0) {
    errno = EPERM;
    Fail("mincore reports the cache only for files the caller owns or may write", name);
  }
  return fd;
}

enum Mode { kEvict, kWarm, kCount };

// Reads the whole file, so that its pages are in the page cache.
static void ReadWhole(int fd, off_t size, const char* name) {
  static char buffer[1 << 16];
  for (off_t at = 0; at < size;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0) Fail("read", name);
    if (got == 0) break;
    at += got;
  }
}

// Evicts (or warms, or only counts) every regular file of the directory. Returns the number of
// pages still resident (for kWarm: still missing); adds the pages in all to *total.
static size_t Pass(int dir_fd, enum Mode mode, int last_round, size_t* total) {
  DIR* dir = fdopendir(dup(dir_fd));
  if (dir == NULL) Fail("opendir", ".");
  size_t remaining = 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat st;
    int fd = OpenFile(dir_fd, entry->d_name, &st);
    if (fd < 0) continue;
    if (mode == kWarm) ReadWhole(fd, st.st_size, entry->d_name);
    if (mode == kEvict) {
      if (fdatasync(fd) != 0) Fail("fdatasync", entry->d_name);
      int error = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      if (error != 0) {
        errno = error;
        Fail("posix_fadvise", entry->d_name);
      }
    }
    size_t pages;
    size_t resident = ResidentPages(fd, st.st_size, entry->d_name, &pages);
    size_t wrong = mode == kWarm ? pages - resident : resident;
    if (wrong != 0 && last_round) {
      fprintf(stderr, "bench_evict: %s: %zu of %zu pages still %s\n", entry->d_name, wrong, pages,
              mode == kWarm ? "missing" : "resident");
    }
    remaining += mode == kCount ? resident : wrong;
    *total += pages;
    close(fd);
  }
  closedir(dir);
  return remaining;
}

int main(int argc, char** argv) {
  enum Mode mode = kEvict;
  if (argc == 3 && strcmp(argv[1], "--count") == 0) mode = kCount;
  if (argc == 3 && strcmp(argv[1], "--warm") == 0) mode = kWarm;
  if (argc != (mode == kEvict ? 2 : 3)) {
    fprintf(stderr, "usage: bench_evict [--warm | --count] DIRECTORY\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  g_page_size = sysconf(_SC_PAGESIZE);
  int dir_fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) Fail("open", path);
  size_t total = 0;
  if (mode == kCount) {
    size_t resident = Pass(dir_fd, kCount, 0, &total);
    printf("%zu %zu\n", resident, total);
    return 0;
  }
  // Dirty pages are not dropped: write the whole file system back first, in one call.
  if (mode == kEvict && syncfs(dir_fd) != 0) Fail("syncfs", path);
  size_t remaining = 0;
  for (int round = 1; round <= kRounds; ++round) {
    total = 0;
    remaining = Pass(dir_fd, mode, round == kRounds, &total);
    if (remaining == 0) return 0;
  }
  fprintf(stderr, "bench_evict: %s: %zu of %zu pages still %s\n", path, remaining, total,
          mode == kWarm ? "missing: the files are not warm" : "resident: the files are not cold");
  return 1;
}
