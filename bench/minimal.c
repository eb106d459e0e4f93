// The least I/O that a run over "*.fax" in the working directory takes: list the directory, read
// each file's sampled range once, and give the 2-D coded unmarked files their header bytes with
// positioned writes. Every open also makes the checks that no run may leave out: the handle must
// be a regular file, and it takes the sharing lock of its mode, both the flock(2) and the record
// lock, so that another program's lock of either kind is seen. bench/run.sh times vestralo
// against it; it is not a second implementation, so it keeps no report format and stops at the
// first failure.
//
// With -m MECHANISM -k K it first requests the sampled range of the file K places ahead, so that
// a cold directory is read with up to K requests in flight. That is how the read-ahead mechanisms
// are compared (bench/README.md). Read-ahead takes no lock and writes nothing; it opens with
// O_NOFOLLOW | O_NONBLOCK and advises or reads only what fstat calls a regular file; each file's
// turn still makes the real open above, which meets a file that vanished or changed in between.
//   fadvise    POSIX_FADV_WILLNEED on a descriptor opened ahead, closed at the file's turn
//   advise     the same advice, the descriptor closed at once: the reads it starts go on
//   adaptive   advise, from the first file whose sample was not all in the page cache on: a warm
//              directory costs nothing more
//   readahead  readahead(2) on such a descriptor
//   thread     a helper thread that opens, reads into a scratch buffer and closes, K ahead
//   uring      io_uring reads into K buffers, reaped and closed at the file's turn
//   adviser    adaptive, but a helper thread gives the advice, up to K ahead of the turn
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <liburing.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

enum {
  kSampleBound = 25001,  // one past the last position that the classifier samples
  kMarkOffset = 14,      // byte 15: the 2-D header mark
  kMarkValue = 2,
  kFormatOffset = 12,  // byte 13: must read as a digit 2 to 9
  kNextOffset = 15,    // byte 16: follows the mark
};

static void Fail(const char* what, const char* name) {
  perror(name);
  fprintf(stderr, "bench_minimal: %s failed\n", what);
  exit(1);
}

static void FailWith(int error, const char* what, const char* name) {
  errno = error;
  Fail(what, name);
}

// A DOS 8.3 name whose extension is FAX in any case: what "*.fax" finds.
static int IsFaxName(const char* name) {
  const char* dot = strchr(name, '.');
  if (dot == NULL || dot == name || dot - name > 8 || strcasecmp(dot + 1, "fax") != 0) return 0;
  return strcspn(name, ". \"*+,/:;<=>?[\\]|") == (size_t)(dot - name);
}

static int IsRegularFile(DIR* dir, const struct dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_REG;
  struct stat st;
  return fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Opens as vestralo must: a regular file only, and locked against writers (read-only) or against
// everyone (read-write) for as long as it is open.
static int OpenLocked(const char* name, int read_write) {
  int fd = open(name, (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) Fail("open", name);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("fstat", name);
  if (flock(fd, (read_write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) Fail("flock", name);
  struct flock range = {.l_type = read_write ? F_WRLCK : F_RDLCK, .l_whence = SEEK_SET};
  if (fcntl(fd, F_OFD_SETLK, &range) != 0) Fail("fcntl", name);
  return fd;
}

static int CompareNames(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static char** ListFaxNames(size_t* count) {
  DIR* dir = opendir(".");
  if (dir == NULL) Fail("opendir", ".");
  char** names = NULL;
  size_t capacity = 0;
  *count = 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (!IsFaxName(entry->d_name) || !IsRegularFile(dir, entry)) continue;
    if (*count == capacity) {
      capacity = capacity ? 2 * capacity : 256;
      names = realloc(names, capacity * sizeof *names);
      if (names == NULL) Fail("realloc", entry->d_name);
    }
    if ((names[*count] = strdup(entry->d_name)) == NULL) Fail("strdup", entry->d_name);
    ++*count;
  }
  closedir(dir);
  if (*count > 1) qsort(names, *count, sizeof *names, CompareNames);
  return names;
}

// The classifier's rule: marked, or 2-D coded when fewer than 49.5 % of the sampled positions
// hold 0; a file shorter than the bound is sampled once past its end, which counts as a 0.
// With `waited` given, it also tells whether the sample had to wait for the disk: it is read
// first with RWF_NOWAIT, which takes only what the page cache holds.
static const char* Classify(const char* name, int* adopt, int* waited) {
  static unsigned char sample[kSampleBound];
  int fd = OpenLocked(name, 0);
  size_t length = 0;
  if (waited != NULL) {
    struct iovec all = {sample, sizeof sample};
    ssize_t got = preadv2(fd, &all, 1, 0, RWF_NOWAIT);
    *waited = got < 0;
    if (got > 0) length = (size_t)got;
  }
  while (length < sizeof sample) {
    ssize_t got = pread(fd, sample + length, sizeof sample - length, (off_t)length);
    if (got < 0) Fail("read", name);
    if (got == 0) break;
    if (waited != NULL) *waited = 1;
    length += (size_t)got;
  }
  close(fd);
  *adopt = 0;
  if (length > kMarkOffset && sample[kMarkOffset] == kMarkValue) return "marked";
  size_t positions = length;
  size_t zeros = 0;
  for (size_t i = 0; i < length; ++i) zeros += sample[i] == 0;
  if (length < sizeof sample) {
    ++positions;
    ++zeros;
  }
  *adopt = 200 * zeros < 99 * positions;
  return *adopt ? "adopted" : "not 2-D coded";
}

static void WriteByte(int fd, unsigned char byte, off_t offset, const char* name) {
  if (pwrite(fd, &byte, 1, offset) != 1) Fail("pwrite", name);
}

static void Adopt(const char* name) {
  int fd = OpenLocked(name, 1);
  unsigned char format = 0;
  if (pread(fd, &format, 1, kFormatOffset) < 0) Fail("pread", name);
  if (format < '2' || format > '9') WriteByte(fd, 4, kFormatOffset, name);
  WriteByte(fd, kMarkValue, kMarkOffset, name);
  WriteByte(fd, 0, kNextOffset, name);
  if (close(fd) != 0) Fail("close", name);
}

enum Mechanism { kNone, kFadvise, kAdvise, kAdaptive, kReadahead, kThread, kUring, kAdviser };

// Opens a file to be read ahead: never through a symlink, never waiting on a FIFO or a device,
// never touching the access time where the host lets us say so, and only a regular file.
// Returns -1 for anything else, which is left to the real open at the file's turn.
static int OpenAhead(const char* name) {
  int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = open(name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(name, flags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The read-ahead of one run: the files in the order of their turns, and up to `depth` of them
// requested before the current one.
struct Ahead {
  enum Mechanism mechanism;
  size_t depth;
  int active;  // requests ahead; adaptive waits for the first file that is not cached
  char** names;
  size_t count;
  int* fds;  // the ring of descriptors opened ahead, slot = file % depth
  // uring
  struct io_uring ring;
  unsigned char* buffers;  // depth * kSampleBound
  unsigned char* pending;  // per slot: a read in flight
  // thread
  pthread_t helper;
  pthread_mutex_t lock;
  pthread_cond_t moved;
  size_t turn;  // the file whose turn it is, under lock
  int helper_waits;
};

static void Issue(struct Ahead* ahead, size_t file) {
  size_t slot = file % ahead->depth;
  int fd = OpenAhead(ahead->names[file]);
  ahead->fds[slot] = fd;
  if (fd < 0) return;
  if (ahead->mechanism == kFadvise || ahead->mechanism == kAdvise ||
      ahead->mechanism == kAdaptive) {
    posix_fadvise(fd, 0, kSampleBound, POSIX_FADV_WILLNEED);
    if (ahead->mechanism != kFadvise) {
      close(fd);
      ahead->fds[slot] = -1;
    }
  } else if (ahead->mechanism == kReadahead) {
    readahead(fd, 0, kSampleBound);
  } else {
    // A regular file, so the read may wait for the disk: in io_uring a descriptor that says
    // O_NONBLOCK would have its read refused instead.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct io_uring_sqe* sqe = io_uring_get_sqe(&ahead->ring);
    if (sqe == NULL) Fail("io_uring_get_sqe", ahead->names[file]);
    io_uring_prep_read(sqe, fd, ahead->buffers + slot * kSampleBound, kSampleBound, 0);
    io_uring_sqe_set_data64(sqe, slot);
    ahead->pending[slot] = 1;
    int submitted = io_uring_submit(&ahead->ring);
    if (submitted < 0) FailWith(-submitted, "io_uring_submit", ahead->names[file]);
  }
}

// Called at a file's turn, before its real open: the read-ahead of this file is over (its
// descriptor is closed) and the file `depth` places further is requested.
static void Retire(struct Ahead* ahead, size_t file) {
  size_t slot = file % ahead->depth;
  while (ahead->mechanism == kUring && ahead->pending[slot]) {
    struct io_uring_cqe* cqe;
    int error = io_uring_wait_cqe(&ahead->ring, &cqe);
    if (error < 0) FailWith(-error, "io_uring_wait_cqe", ahead->names[file]);
    ahead->pending[io_uring_cqe_get_data64(cqe)] = 0;
    io_uring_cqe_seen(&ahead->ring, cqe);
  }
  if (ahead->fds[slot] >= 0) close(ahead->fds[slot]);
  ahead->fds[slot] = -1;
}

// The helper thread: warms the cache with the sampled range of each file up to `depth` places
// ahead of the turn, and skips the files whose turn has passed.
static void* Warm(void* argument) {
  struct Ahead* ahead = argument;
  static unsigned char scratch[kSampleBound];
  size_t file = 0;
  for (;;) {
    pthread_mutex_lock(&ahead->lock);
    while (file < ahead->count && file >= ahead->turn + ahead->depth) {
      ahead->helper_waits = 1;
      pthread_cond_wait(&ahead->moved, &ahead->lock);
    }
    ahead->helper_waits = 0;
    if (file < ahead->turn) file = ahead->turn;
    pthread_mutex_unlock(&ahead->lock);
    if (file >= ahead->count) return NULL;
    int fd = OpenAhead(ahead->names[file]);
    if (fd >= 0 && ahead->mechanism == kAdviser) {
      posix_fadvise(fd, 0, kSampleBound, POSIX_FADV_WILLNEED);
      close(fd);
    } else if (fd >= 0) {
      size_t length = 0;
      ssize_t got;
      while (length < sizeof scratch &&
             (got = pread(fd, scratch + length, sizeof scratch - length, (off_t)length)) > 0) {
        length += (size_t)got;
      }
      close(fd);
    }
    ++file;
  }
}

// The adaptive read-ahead starts after a file that waited for the disk, with the next `depth`.
static void Activate(struct Ahead* ahead, size_t file) {
  ahead->active = 1;
  if (ahead->mechanism == kAdviser) {
    ahead->turn = file + 1;
    int error = pthread_create(&ahead->helper, NULL, Warm, ahead);
    if (error != 0) FailWith(error, "pthread_create", "helper");
    return;
  }
  for (size_t next = file + 1; next <= file + ahead->depth && next < ahead->count; ++next) {
    Issue(ahead, next);
  }
}

static void StartAhead(struct Ahead* ahead) {
  if (ahead->mechanism == kNone) return;
  ahead->active = ahead->mechanism != kAdaptive && ahead->mechanism != kAdviser;
  if (ahead->mechanism == kThread || ahead->mechanism == kAdviser) {
    pthread_mutex_init(&ahead->lock, NULL);
    pthread_cond_init(&ahead->moved, NULL);
    if (ahead->mechanism == kAdviser) return;
    int error = pthread_create(&ahead->helper, NULL, Warm, ahead);
    if (error != 0) FailWith(error, "pthread_create", "helper");
    return;
  }
  ahead->fds = malloc(ahead->depth * sizeof *ahead->fds);
  if (ahead->fds == NULL) Fail("malloc", "ring");
  for (size_t slot = 0; slot < ahead->depth; ++slot) ahead->fds[slot] = -1;
  if (ahead->mechanism == kUring) {
    int error = io_uring_queue_init((unsigned)ahead->depth, &ahead->ring, 0);
    if (error < 0) FailWith(-error, "io_uring_queue_init", "ring");
    ahead->buffers = malloc(ahead->depth * kSampleBound);
    ahead->pending = calloc(ahead->depth, 1);
    if (ahead->buffers == NULL || ahead->pending == NULL) Fail("malloc", "ring");
  }
  if (!ahead->active) return;
  for (size_t file = 0; file < ahead->depth && file < ahead->count; ++file) Issue(ahead, file);
}

static void TakeTurn(struct Ahead* ahead, size_t file) {
  if (!ahead->active) return;
  if (ahead->mechanism == kThread || ahead->mechanism == kAdviser) {
    pthread_mutex_lock(&ahead->lock);
    ahead->turn = file;
    if (ahead->helper_waits) pthread_cond_signal(&ahead->moved);
    pthread_mutex_unlock(&ahead->lock);
    return;
  }
  Retire(ahead, file);
  if (file + ahead->depth < ahead->count) Issue(ahead, file + ahead->depth);
}

static void StopAhead(struct Ahead* ahead) {
  if (ahead->mechanism == kNone || (ahead->mechanism == kAdviser && !ahead->active)) return;
  if (ahead->mechanism == kThread || ahead->mechanism == kAdviser) {
    TakeTurn(ahead, ahead->count);
    pthread_join(ahead->helper, NULL);
    return;
  }
  if (ahead->mechanism == kUring) {
    io_uring_queue_exit(&ahead->ring);
    free(ahead->buffers);
    free(ahead->pending);
  }
  free(ahead->fds);
}

static void ParseOptions(int argc, char** argv, struct Ahead* ahead) {
  static const char* const kNames[] = {"none",      "fadvise", "advise", "adaptive",
                                       "readahead", "thread",  "uring",  "adviser"};
  int option;
  while ((option = getopt(argc, argv, "m:k:")) != -1) {
    if (option == 'k') {
      ahead->depth = strtoul(optarg, NULL, 10);
      continue;
    }
    size_t m = 0;
    while (option == 'm' && m < sizeof kNames / sizeof *kNames && strcmp(optarg, kNames[m]) != 0) {
      ++m;
    }
    if (option != 'm' || m == sizeof kNames / sizeof *kNames) {
      fprintf(
          stderr,
          "usage: bench_minimal [-m none|fadvise|advise|adaptive|readahead|thread|uring|adviser] "
          "[-k K]\n");
      exit(2);
    }
    ahead->mechanism = (enum Mechanism)m;
  }
  if (ahead->mechanism != kNone && ahead->depth == 0) {
    fprintf(stderr, "bench_minimal: -m needs -k of 1 or more\n");
    exit(2);
  }
}

int main(int argc, char** argv) {
  struct Ahead ahead = {.mechanism = kNone};
  ParseOptions(argc, argv, &ahead);
  size_t count;
  char** names = ListFaxNames(&count);
  ahead.names = names;
  ahead.count = count;
  StartAhead(&ahead);
  for (size_t i = 0; i < count; ++i) {
    TakeTurn(&ahead, i);
    int adopt;
    int waited = 0;
    const char* verdict =
        Classify(names[i], &adopt,
                 ahead.mechanism == kAdaptive || ahead.mechanism == kAdviser ? &waited : NULL);
    if (waited && !ahead.active) Activate(&ahead, i);
    if (adopt) Adopt(names[i]);
    printf("%s %s\n", names[i], verdict);
  }
  StopAhead(&ahead);
  for (size_t i = 0; i < count; ++i) free(names[i]);
  free(names);
  return 0;
}
