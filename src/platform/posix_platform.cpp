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
#include "platform/full_transfer.h"
#include "platform/posix_host_errors.h"

namespace vestralo {

namespace {

volatile sig_atomic_t g_break_requested = 0;

void OnInterrupt(int) { g_break_requested = 1; }

// Data files must never get descriptor 0, 1 or 2, or console output could land in them.
void FillStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The mode keeps a fortified build on open itself, as in OpenFile below.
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

// Whether the terminal on the descriptor turns each LF it is sent into CR LF itself, as a
// terminal does unless told otherwise.
bool TerminalAddsCr(int fd) {
  struct termios settings = {};
  return tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) != 0 &&
         (settings.c_oflag & ONLCR) != 0;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

PosixPlatform::PosixPlatform() : user_(geteuid()) {}

PosixPlatform::~PosixPlatform() {
  if (working_ >= 0) close(working_);
}

int PosixPlatform::HoldWorkingDirectory() {
  if (working_ < 0 && working_error_ == 0) {
    // A handle that only holds the directory: it needs no right to read it, as the working
    // directory needs none. The mode keeps a fortified build on open itself, the call that the
    // fault tests fail.
    while ((working_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0)) < 0 && errno == EINTR) {
    }
    if (working_ < 0) working_error_ = errno;
  }
  return working_error_;
}

FileFacts PosixPlatform::FactsOf(const struct stat& info) const {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec),
          static_cast<std::uint64_t>(info.st_nlink),
          S_ISREG(info.st_mode),
          (info.st_mode & S_IWUSR) == 0,
          info.st_uid == user_,
          (info.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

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

// A terminal here shows the report's bytes as code page 437, whatever the locale.
std::vector<std::string> PosixPlatform::HighScreenGlyphs() { return {}; }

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
  // The handle first: the path is taken from the directory that the run holds; a directory
  // that cannot be held is not listed either, when its path is opened.
  HoldWorkingDirectory();
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return {};
    }
    path.resize(path.size() * 2);
  }
  path.resize(std::char_traits<char>::length(path.c_str()));
  working_path_ = path;
  error = 0;
  return path;
}

int PosixPlatform::EnterDirectory(const std::string& host_path) {
  if (int error = HoldWorkingDirectory()) return error;
  int fd;
  // Entered as a shell enters it: searching it is all that it takes.
  while ((fd = openat(working_, host_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0) return errno;
  if (fchdir(fd) != 0) return CloseKeepingErrno(fd, errno);
  close(working_);
  working_ = fd;
  working_path_.clear();
  return 0;
}

int PosixPlatform::OpenDirectory(const std::string& host_path, int& handle) {
  // A directory at or below the working directory's path is opened from the held handle.
  int at = AT_FDCWD;
  std::string_view path = host_path;
  if (!working_path_.empty() && path.starts_with(working_path_) &&
      (path.size() == working_path_.size() || path[working_path_.size()] == '/' ||
       working_path_.back() == '/')) {
    if (working_ < 0) return working_error_;
    path.remove_prefix(working_path_.size());
    while (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) path = ".";
    at = working_;
  }
  std::string name(path);
  int fd;
  while ((fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int PosixPlatform::ListDirectory(int directory, std::vector<DirEntry>& entries) {
  entries.clear();
  // The handle is read itself, from its start (it may have been listed before), without a
  // directory stream: a stream would take a copy of the handle to close, and ask for its state
  // and status first, each call dearer than the listing of a directory of a few files.
  if (lseek(directory, 0, SEEK_SET) < 0) return errno;
  alignas(dirent64) char block[32 * 1024];
  for (;;) {
    ssize_t filled = getdents64(directory, block, sizeof block);
    if (filled < 0 && errno == EINTR) continue;
    if (filled < 0) return errno;
    if (filled == 0) return 0;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool regular = entry->d_type == DT_REG;
      bool is_directory = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info = {};
        if (fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
          regular = S_ISREG(info.st_mode);
          is_directory = S_ISDIR(info.st_mode);
        }
      }
      entries.push_back({std::string(name), regular, is_directory, {}});
    }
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

int PosixPlatform::OpenFile(int directory, const std::string& name, bool write, Sharing,
                            int& handle, FileFacts& facts) {
  int flags = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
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
  handle = fd;
  facts = FactsOf(info);
  return 0;
}

int PosixPlatform::CouldWrite(int directory, const std::string& name) {
  // A handle that only names the entry: it opens nothing, so it meets no lock and waits for
  // nothing, and a link stays the link, for the open to refuse.
  int fd = openat(AtDirectory(directory), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct statx info = {};
  struct statvfs volume = {};
  int error = 0;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &info) != 0 || !S_ISREG(info.stx_mode)) {
    error = 0;
  } else if (fstatvfs(fd, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    error = EROFS;
  } else if ((info.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
    // What a read-write open of such a file meets, whoever asks; the access check below lets
    // any writer past an append-only file, which only appending may change.
    error = EPERM;
  } else if (faccessat(AtDirectory(directory), name.c_str(), W_OK, 0) != 0) {
    error = errno;
  }
  close(fd);
  return error;
}

int PosixPlatform::Flock(int handle, bool exclusive) {
  return flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : errno;
}

// An open file description record lock, so that holders of POSIX record locks conflict with
// the run as holders of flock(2) locks do.
int PosixPlatform::RecordLock(int handle, RecordLockMode mode) {
  struct flock record = {};
  record.l_whence = SEEK_SET;
  record.l_type = mode == RecordLockMode::Read ? F_RDLCK : F_WRLCK;
  return fcntl(handle, F_OFD_SETLK, &record) == 0 ? 0 : errno;
}

int PosixPlatform::ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                          std::size_t& moved) {
  return TransferWhole(
      buffer, offset, moved, [handle](auto part, std::int64_t at, std::size_t& got) {
        ssize_t read;
        while ((read = pread(handle, part.data(), part.size(), static_cast<off_t>(at))) < 0 &&
               errno == EINTR) {
        }
        if (read < 0) return errno;
        got = static_cast<std::size_t>(read);
        return 0;
      });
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
  return TransferWhole(
      bytes, offset, moved, [handle](auto part, std::int64_t at, std::size_t& got) {
        ssize_t put;
        while ((put = pwrite(handle, part.data(), part.size(), static_cast<off_t>(at))) < 0 &&
               errno == EINTR) {
        }
        if (put < 0) return errno;
        got = static_cast<std::size_t>(put);
        return 0;
      });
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

int PosixPlatform::OpenJournalFile(const std::string& host_path, JournalUse use, int& handle,
                                   bool& created, FileFacts& facts) {
  constexpr int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  // Created only where nothing stands, so that the run knows whether the file is its own.
  created = use == JournalUse::Append;
  while (created && (fd = open(host_path.c_str(), flags | O_CREAT | O_EXCL, 0600)) < 0 &&
         errno == EINTR) {
  }
  if (!created || (fd < 0 && errno == EEXIST)) {
    created = false;
    while ((fd = open(host_path.c_str(), flags)) < 0 && errno == EINTR) {
    }
  }
  if (fd < 0) return errno;
  struct stat info = {};
  if (fstat(fd, &info) != 0) return CloseKeepingErrno(fd, errno);
  handle = fd;
  facts = FactsOf(info);
  return 0;
}

int PosixPlatform::FlushDirectoryOf(const std::string& host_path) {
  std::string directory = host_path.substr(0, host_path.rfind('/') + 1);
  int dir = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = dir < 0 || fsync(dir) != 0 ? errno : 0;
  if (dir >= 0) close(dir);
  return error;
}

int PosixPlatform::RemoveFile(const std::string& host_path, int) {
  return unlink(host_path.c_str()) == 0 ? 0 : errno;
}

int PosixPlatform::AppendDurably(int handle, std::string_view bytes) {
  if (int error = Append(handle, bytes)) return error;
  while (fdatasync(handle) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixPlatform::Append(int handle, std::string_view bytes) {
  std::size_t moved = 0;
  int error = TransferWhole(
      std::span(bytes), 0, moved, [handle](auto part, std::int64_t, std::size_t& got) {
        ssize_t put;
        while ((put = write(handle, part.data(), part.size())) < 0 && errno == EINTR) {
        }
        if (put < 0) return errno;
        got = static_cast<std::size_t>(put);
        return 0;
      });
  if (error != 0) return error;
  if (moved < bytes.size()) return ENOSPC;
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

int PosixPlatform::ErrorOfKind(HostErrorKind kind) { return PosixErrorOfKind(kind); }

LocalDate PosixPlatform::Today() {
  std::time_t now = std::time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace vestralo
