// Makes the regular files of a directory cold for bench/run.sh: writes back the file system's
// dirty pages, drops each file's cached pages with POSIX_FADV_DONTNEED and then checks with
// mincore(2) that not one page of any file is still resident. It needs no privilege, only files
// that the caller owns or may write, without which mincore would not tell. A page that stays
// cached fails the run: a cold timing over warm files would be a warm timing that says cold.
//   bench_evict DIRECTORY           evict, verify, exit 1 if a page remains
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

// Evicts (or, when count_only, counts) every regular file of the directory. Returns the number
// of pages still resident; adds the pages in all to *total.
static size_t Pass(int dir_fd, int count_only, int last_round, size_t* total) {
  DIR* dir = fdopendir(dup(dir_fd));
  if (dir == NULL) Fail("opendir", ".");
  size_t remaining = 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat st;
    int fd = OpenFile(dir_fd, entry->d_name, &st);
    if (fd < 0) continue;
    if (!count_only) {
      if (fdatasync(fd) != 0) Fail("fdatasync", entry->d_name);
      int error = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      if (error != 0) {
        errno = error;
        Fail("posix_fadvise", entry->d_name);
      }
    }
    size_t pages;
    size_t resident = ResidentPages(fd, st.st_size, entry->d_name, &pages);
    if (resident != 0 && last_round) {
      fprintf(stderr, "bench_evict: %s: %zu of %zu pages still resident\n", entry->d_name, resident,
              pages);
    }
    remaining += resident;
    *total += pages;
    close(fd);
  }
  closedir(dir);
  return remaining;
}

int main(int argc, char** argv) {
  int count_only = argc == 3 && strcmp(argv[1], "--count") == 0;
  if (argc != 2 + count_only) {
    fprintf(stderr, "usage: bench_evict [--count] DIRECTORY\n");
    return 2;
  }
  const char* path = argv[1 + count_only];
  g_page_size = sysconf(_SC_PAGESIZE);
  int dir_fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) Fail("open", path);
  size_t total = 0;
  if (count_only) {
    size_t resident = Pass(dir_fd, 1, 0, &total);
    printf("%zu %zu\n", resident, total);
    return 0;
  }
  // Dirty pages are not dropped: write the whole file system back first, in one call.
  if (syncfs(dir_fd) != 0) Fail("syncfs", path);
  size_t remaining = 0;
  for (int round = 1; round <= kRounds; ++round) {
    total = 0;
    remaining = Pass(dir_fd, 0, round == kRounds, &total);
    if (remaining == 0) return 0;
  }
  fprintf(stderr, "bench_evict: %s: %zu of %zu pages still resident: the files are not cold\n",
          path, remaining, total);
  return 1;
}
