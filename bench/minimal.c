// The least I/O that a run over "*.fax" in the working directory takes: list the directory, read
// each file's sampled range once, and give the 2-D coded unmarked files their header bytes with
// positioned writes. Every open also makes the checks that no run may leave out: the handle must
// be a regular file, and it takes the sharing lock of its mode, both the flock(2) and the record
// lock, so that another program's lock of either kind is seen. bench/run.sh times vestralo
// against it; it is not a second implementation, so it keeps no report format and stops at the
// first failure.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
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
static const char* Classify(const char* name, int* adopt) {
  static unsigned char sample[kSampleBound];
  int fd = OpenLocked(name, 0);
  size_t length = 0;
  while (length < sizeof sample) {
    ssize_t got = read(fd, sample + length, sizeof sample - length);
    if (got < 0) Fail("read", name);
    if (got == 0) break;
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

int main(void) {
  size_t count;
  char** names = ListFaxNames(&count);
  for (size_t i = 0; i < count; ++i) {
    int adopt;
    const char* verdict = Classify(names[i], &adopt);
    if (adopt) Adopt(names[i]);
    printf("%s %s\n", names[i], verdict);
    free(names[i]);
  }
  free(names);
  return 0;
}
