#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_stamp.h"
#include "platform/posix_host_errors.h"

namespace vestralo {

namespace {

volatile sig_atomic_t g_break_requested = 0;

void OnInterrupt(int) { g_break_requested = 1; }

// Data files must never get descriptor 0, 1 or 2, or console output could land in them.
void FillStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The mode keeps a fortified build on open itself, as in Open below.
      int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
      if (opened != fd && opened >= 0) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

int CloseKeepingErrno(int fd, int error) {
  close(fd);
  return error;
}

// The descriptor that stands for the directory handle in the *at(2) calls.
int AtDirectory(int directory) { return directory == kWorkingDirectory ? AT_FDCWD : directory; }

// What refuses a read-write open of the file besides its owner write bit.
int WriteRefusal(int directory, const std::string& name, int fd) {
  struct statvfs volume = {};
  if (fstatvfs(fd, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return EROFS;
  if (faccessat(AtDirectory(directory), name.c_str(), W_OK, 0) != 0) return errno;
  return 0;
}

// Whether the terminal on the descriptor turns each LF it is sent into CR LF itself, as a
// terminal does unless told otherwise.
bool TerminalAddsCr(int fd) {
  struct termios settings = {};
  return tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) != 0 &&
         (settings.c_oflag & ONLCR) != 0;
}

FileFacts FactsOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(info.st_nlink),
          S_ISREG(info.st_mode),
          info.st_uid == geteuid(),
          (info.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

void PrepareProcess() {
  FillStandardHandles();
  signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit must fail as a full disk, not kill the run mid-way.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool PosixPlatform::StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool PosixPlatform::StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool PosixPlatform::StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool PosixPlatform::StderrIsStdout() {
  struct stat out = {};
  struct stat err = {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

int PosixPlatform::WriteStdout(std::string_view bytes) {
  // A line end is CR LF on the screen as in a file. A terminal that adds the CR itself would get
  // CR CR LF, so it is sent the LF alone. On a terminal the console sends a CR only as part of a
  // line end: every other control byte goes out as its glyph.
  std::string terminal_bytes;
  if (TerminalAddsCr(STDOUT_FILENO)) {
    terminal_bytes.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') {
        terminal_bytes += bytes[i];
      }
    }
    bytes = terminal_bytes;
  }
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, 1000) <= 0) return EAGAIN;
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

void PosixPlatform::WriteStderr(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PosixPlatform::DiscardTypeAhead() {
  if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixPlatform::Pause() {
  struct timespec pause = {0, 100L * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void PosixPlatform::WaitForKey() {
  struct termios saved = {};
  bool have_terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_terminal) {
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (have_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

std::int64_t PosixPlatform::MonotonicMillis() {
  struct timespec now = {};
  // The coarse clock is enough for holding output a tenth of a second, and it is read for
  // every item the report prints.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool PosixPlatform::TakeBreakRequest() {
  if (g_break_requested == 0) return false;
  g_break_requested = 0;
  return true;
}

int PosixPlatform::DosVersion() { return 5 * 256; }

std::size_t PosixPlatform::PathLimit() { return PATH_MAX - 1; }

std::size_t PosixPlatform::SpareHandles() {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  std::unique_ptr<DIR, DirCloser> open_handles(opendir("/proc/self/fd"));
  if (!open_handles) return 0;
  // The listing's own descriptor is counted too, which errs on the side of fewer.
  rlim_t in_use = 0;
  while (const dirent* entry = readdir(open_handles.get())) {
    if (entry->d_name[0] != '.') ++in_use;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur > in_use ? static_cast<std::size_t>(limit.rlim_cur - in_use) : 0;
}

// The one drive, C:, is the whole file tree.
constexpr int kDriveC = 3;

int PosixPlatform::CurrentDrive() { return kDriveC; }

int PosixPlatform::DriveRoot(int drive, std::string& root) {
  if (drive != kDriveC && drive != 0) return ENODEV;
  root.assign(1, '/');
  return 0;
}

std::string PosixPlatform::DriveDirectory(int drive, int& error) {
  if (drive != kDriveC && drive != 0) {
    error = ENODEV;
    return {};
  }
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return {};
    }
    path.resize(path.size() * 2);
  }
  path.resize(std::char_traits<char>::length(path.c_str()));
  error = 0;
  return path;
}

int PosixPlatform::EnterDirectory(const std::string& host_path) {
  return chdir(host_path.c_str()) == 0 ? 0 : errno;
}

int PosixPlatform::OpenDirectory(const std::string& host_path, int& handle) {
  int fd;
  // The mode keeps a fortified build on open itself, the call that the fault tests fail.
  while ((fd = open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int PosixPlatform::ListDirectory(int directory, std::vector<DirEntry>& entries) {
  entries.clear();
  // A copy of the handle for the listing to close, so that the handle stays open after it. A
  // directory that may be read but not searched is listed all the same, as by its path.
  int fd = fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) return CloseKeepingErrno(fd, errno);
  rewinddir(dir.get());  // the copy shares its place with the handle, which may have listed
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info = {};
      if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        regular = S_ISREG(info.st_mode);
        directory = S_ISDIR(info.st_mode);
      }
    }
    entries.push_back({std::string(name), regular, directory, {}});
  }
}

bool PosixPlatform::IsDirectory(const std::string& host_path) {
  struct stat info = {};
  return stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int PosixPlatform::LookUp(int directory, const std::string& name) {
  struct stat info = {};
  return fstatat(AtDirectory(directory), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int PosixPlatform::OpenSubdirectory(int directory, const std::string& name, int& handle) {
  int fd;
  while ((fd = openat(AtDirectory(directory), name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0) {
    int error = errno;
    // With O_DIRECTORY, a link is refused as no directory: it is said to be the link it is.
    struct stat info = {};
    if (error == ENOTDIR &&
        fstatat(AtDirectory(directory), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      return ELOOP;
    }
    return error;
  }
  handle = fd;
  return 0;
}

int PosixPlatform::Flock(int fd, int operation) { return flock(fd, operation); }

int PosixPlatform::RecordLock(int fd, int command, struct flock& record) {
  return fcntl(fd, command, &record);
}

// Locks the whole file for as long as the descriptor stays open: flock(2) and an open file
// description record lock, so that holders of either kind of lock conflict with us.
int PosixPlatform::LockWholeFile(int fd, Access access) {
  int operation = (access == Access::ReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (Flock(fd, operation) != 0) {
    if (errno != EINTR) return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
  }
  struct flock record = {};
  record.l_whence = SEEK_SET;
  if (access == Access::DryReadWrite) {
    // A write lock needs write access: ask whether one could be had instead.
    record.l_type = F_WRLCK;
    if (RecordLock(fd, F_OFD_GETLK, record) != 0) return errno;
    if (record.l_type != F_UNLCK) return EWOULDBLOCK;
    record = {};
    record.l_whence = SEEK_SET;
  }
  record.l_type = access == Access::ReadWrite ? F_WRLCK : F_RDLCK;
  while (RecordLock(fd, F_OFD_SETLK, record) != 0) {
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
  }
  return 0;
}

int PosixPlatform::Open(int directory, const std::string& name, Access access, int& handle,
                        FileFacts& facts) {
  int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC |
              O_NONBLOCK | O_NOCTTY;
  int at = AtDirectory(directory);
  int fd;
  // Reading a fax must not change its access time where the host lets us say so.
  while ((fd = openat(at, name.c_str(), flags | O_NOATIME)) < 0 && errno == EINTR) {
  }
  if (fd < 0 && errno == EPERM) {
    while ((fd = openat(at, name.c_str(), flags)) < 0 && errno == EINTR) {
    }
  }
  if (fd < 0) return errno;
  struct stat info = {};
  if (fstat(fd, &info) != 0) return CloseKeepingErrno(fd, errno);
  if (!S_ISREG(info.st_mode)) return CloseKeepingErrno(fd, EACCES);
  if (access != Access::ReadOnly && (info.st_mode & S_IWUSR) == 0) {
    return CloseKeepingErrno(fd, EACCES);
  }
  if (access == Access::DryReadWrite) {
    if (int error = WriteRefusal(directory, name, fd); error != 0) {
      return CloseKeepingErrno(fd, error);
    }
  }
  if (int error = LockWholeFile(fd, access); error != 0) {
    return CloseKeepingErrno(fd, error);
  }
  handle = fd;
  facts = FactsOf(info);
  return 0;
}

int PosixPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                          std::size_t& moved) {
  moved = 0;
  while (moved < buffer.size()) {
    ssize_t got = pread(handle, buffer.data() + moved, buffer.size() - moved,
                        static_cast<off_t>(offset + static_cast<std::int64_t>(moved)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    moved += static_cast<std::size_t>(got);
  }
  return 0;
}

int PosixPlatform::ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                                std::size_t& moved, bool& waited) {
  struct iovec whole = {buffer.data(), buffer.size()};
  ssize_t got;
  while ((got = preadv2(handle, &whole, 1, static_cast<off_t>(offset), RWF_NOWAIT)) < 0 &&
         errno == EINTR) {
  }
  // A read that stopped where the file ends stopped where an ordinary read would, and asking
  // the size costs less than reading the bytes again.
  FileFacts facts;
  if (got >= 0 && (static_cast<std::size_t>(got) == buffer.size() ||
                   (PosixPlatform::Facts(handle, facts) == 0 && offset + got >= facts.size))) {
    moved = static_cast<std::size_t>(got);
    waited = false;
    return 0;
  }
  bool refused = got < 0 && errno == EAGAIN;
  // Anything else short of the whole range is read again the ordinary way, so that the bytes, the
  // end of the file and every error are those of `ReadAt`; a refusal is no error of the file's.
  int error = ReadAt(handle, buffer, offset, moved);
  waited = refused || (got >= 0 && moved > static_cast<std::size_t>(got));
  return error;
}

void PosixPlatform::AdviseWillNeed(int directory, const std::string& name, std::int64_t length) {
  int fd = openat(AtDirectory(directory), name.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat info = {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    posix_fadvise(fd, 0, static_cast<off_t>(length), POSIX_FADV_WILLNEED);
  }
  close(fd);
}

int PosixPlatform::WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                           std::size_t& moved) {
  moved = 0;
  while (moved < bytes.size()) {
    ssize_t put = pwrite(handle, bytes.data() + moved, bytes.size() - moved,
                         static_cast<off_t>(offset + static_cast<std::int64_t>(moved)));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) break;
    moved += static_cast<std::size_t>(put);
  }
  return 0;
}

int PosixPlatform::FileStamp(int handle, DosStamp& stamp) {
  struct stat info = {};
  if (fstat(handle, &info) != 0) return errno;
  struct tm local = {};
  if (localtime_r(&info.st_mtim.tv_sec, &local) == nullptr) return EOVERFLOW;
  stamp = DosStampOfLocalTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec);
  return 0;
}

int PosixPlatform::Close(int handle) {
  // The descriptor is released even when close reports an error; retrying could close a
  // descriptor that another open has since been given.
  return close(handle) == 0 ? 0 : errno;
}

int PosixPlatform::Facts(int handle, FileFacts& facts) {
  struct stat info = {};
  if (fstat(handle, &info) != 0) return errno;
  facts = FactsOf(info);
  return 0;
}

int PosixPlatform::FactsOfEntry(int directory, const std::string& name, FileFacts& facts) {
  struct stat info = {};
  if (fstatat(AtDirectory(directory), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  facts = FactsOf(info);
  return 0;
}

int PosixPlatform::OwnerName(int handle, std::string& name) {
  struct stat info = {};
  if (fstat(handle, &info) != 0) return errno;
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  struct passwd entry = {};
  struct passwd* found = nullptr;
  while (getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  name = found != nullptr ? std::string(found->pw_name) : "user " + std::to_string(info.st_uid);
  return 0;
}

int PosixPlatform::LockJournal(int fd) {
  while (Flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixPlatform::OpenJournal(const std::string& host_path, int& handle, bool& created) {
  constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd;
  // Created only where nothing stands, so that the run knows whether the file is its own.
  created = true;
  while ((fd = open(host_path.c_str(), kFlags | O_CREAT | O_EXCL, 0600)) < 0 && errno == EINTR) {
  }
  if (fd < 0 && errno == EEXIST) {
    created = false;
    while ((fd = open(host_path.c_str(), kFlags)) < 0 && errno == EINTR) {
    }
  }
  if (fd < 0) return errno;
  if (int error = LockJournal(fd)) return CloseKeepingErrno(fd, error);
  if (created) {
    std::string directory = host_path.substr(0, host_path.rfind('/') + 1);
    int dir = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = dir < 0 || fsync(dir) != 0 ? errno : 0;
    if (dir >= 0) close(dir);
    if (error != 0) {
      RemoveJournal(host_path, fd);
      return CloseKeepingErrno(fd, error);
    }
  }
  handle = fd;
  return 0;
}

int PosixPlatform::OpenJournalToUndo(const std::string& host_path, int& handle) {
  int fd;
  while ((fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) <
             0 &&
         errno == EINTR) {
  }
  if (fd < 0) return errno;
  if (int error = LockJournal(fd)) return CloseKeepingErrno(fd, error);
  handle = fd;
  return 0;
}

int PosixPlatform::RemoveJournal(const std::string& host_path, int handle) {
  struct stat open_file = {};
  struct stat named = {};
  if (fstat(handle, &open_file) != 0 || lstat(host_path.c_str(), &named) != 0) return errno;
  if (open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino) return ENOENT;
  return unlink(host_path.c_str()) == 0 ? 0 : errno;
}

int PosixPlatform::AppendDurably(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(handle, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  while (fdatasync(handle) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixPlatform::Truncate(int handle, std::int64_t size) {
  while (ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixPlatform::SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) {
  struct timespec times[2] = {{0, UTIME_OMIT},
                              {static_cast<time_t>(seconds), static_cast<long>(nanos)}};
  return futimens(handle, times) == 0 ? 0 : errno;
}

std::optional<ErrorNumber> PosixPlatform::ErrorNumberOf(int host_error, HostCall call) {
  return PosixErrorNumber(host_error, call);
}

std::string PosixPlatform::ErrorWords(int host_error) { return PosixErrorWords(host_error); }

HostErrorKind PosixPlatform::KindOf(int host_error) { return PosixErrorKind(host_error); }

LocalDate PosixPlatform::Today() {
  std::time_t now = std::time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace vestralo
