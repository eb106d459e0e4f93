// The host services that the program needs, with the meaning that its parts rely on. The parts
// reach the host only through this interface: one POSIX implementation runs the program, and
// tests put stand-ins in its place (to fail a call, or to count what was read and written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestralo {

/// `DryReadWrite` opens read-only, but is refused wherever a `ReadWrite` open would be: a dry
/// run meets the same errors as the run it stands for, and writes nothing.
enum class Access { ReadOnly, ReadWrite, DryReadWrite };

/// One entry of a host directory. `regular` is true only for a regular file that is not a
/// symbolic link.
struct DirEntry {
  std::string name;
  bool regular = false;
};

/// A calendar date of the local time zone.
struct LocalDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

/// A file's time stamp as the packed date and time words of the fax software's file system:
/// date bits 15-9 year - 1980, 8-5 month, 4-0 day; time bits 15-11 hours, 10-5 minutes,
/// 4-0 seconds / 2.
struct DosStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

/// What the journal records of a file and checks again before it puts the file back.
struct FileFacts {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_seconds = 0;  // the modification time, since 1970-01-01 00:00:00 UTC
  std::int64_t mtime_nanos = 0;
  bool regular = false;  // a regular file (a symbolic link is not followed)
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ----- Console -----

  /// Whether standard output (input) is a terminal; one that is not counts as redirected.
  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;
  /// Writes the bytes to standard output. Returns 0, or the errno when not all of them could be
  /// written: a full disk or a closed pipe loses output without stopping the run.
  virtual int WriteStdout(std::string_view bytes) = 0;
  /// Writes a message for the user to standard error.
  virtual void WriteStderr(std::string_view bytes) = 0;
  /// Discards what has been typed on the terminal but not yet read.
  virtual void DiscardTypeAhead() = 0;
  /// The short pause before the key prompt waits.
  virtual void Pause() = 0;
  /// Waits for one key on the terminal, without echo, and puts the terminal settings back.
  virtual void WaitForKey() = 0;
  /// A monotonic clock in milliseconds, for holding console output no longer than it should.
  virtual std::int64_t MonotonicMillis() = 0;
  /// True when the user has asked for a break (SIGINT) since the last call; the request is
  /// taken by the call.
  virtual bool TakeBreakRequest() = 0;

  // ----- Drive, directories and names -----

  /// The version of the file services, major * 256 + minor.
  virtual int DosVersion() = 0;
  /// The longest path the host takes, in bytes, without the terminating NUL.
  virtual std::size_t PathLimit() = 0;
  /// The working directory as a host path; empty with `error` set when it cannot be had.
  virtual std::string WorkingDirectory(int& error) = 0;
  /// Makes the host path, relative to the working directory, the working directory. Returns 0
  /// or an errno.
  virtual int EnterDirectory(const std::string& host_path) = 0;
  /// Lists the entries of a host directory (without "." and ".."). Returns 0 or an errno.
  virtual int ListDirectory(const std::string& host_path, std::vector<DirEntry>& entries) = 0;
  /// Whether the host path names an existing directory.
  virtual bool IsDirectory(const std::string& host_path) = 0;
  /// Looks the host path up, links not followed. Returns 0 when it names something, else the
  /// errno that the look-up failed with.
  virtual int LookUp(const std::string& host_path) = 0;

  // ----- Files -----

  /// How many more handles the process may open before the host refuses one.
  virtual std::size_t SpareHandles() = 0;
  /// Opens an existing regular file, never creating one and never following a symbolic link.
  /// A `ReadOnly` handle holds a shared, a `ReadWrite` handle an exclusive lock while it is
  /// open; a lock that another process holds gives EWOULDBLOCK. A `ReadWrite` open of a file
  /// whose owner write bit is clear, or an open of anything but a regular file, gives EACCES.
  /// A `DryReadWrite` handle holds the locks of a `ReadWrite` one where it can without write
  /// access (an exclusive flock(2), a shared record lock after testing for a conflicting one).
  /// Returns 0 and the handle, or an errno.
  virtual int Open(const std::string& host_path, Access access, int& handle) = 0;
  /// Reads up to buffer.size() bytes at the 0-based offset; `moved` is the number read, fewer
  /// only at the end of the file or when an error stopped the read part-way. Returns 0 or the
  /// errno that stopped it.
  virtual int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                     std::size_t& moved) = 0;
  /// Reads as `ReadAt`, with the same bytes and errors, and says in `waited` whether they were
  /// not all in memory yet, so that the read had to wait for the device.
  virtual int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                           std::size_t& moved, bool& waited) = 0;
  /// Asks the host to start reading the first `length` bytes of the regular file at the host
  /// path into memory, without waiting for them. Links are not followed, nothing but a regular
  /// file is asked for, no lock is taken and nothing is written; a failure is no one's concern,
  /// since the file's own open meets whatever stands there. Called from the read-ahead's helper
  /// thread, beside the run's own calls.
  virtual void AdviseWillNeed(const std::string& host_path, std::int64_t length) = 0;
  /// Writes the bytes at the 0-based offset; `moved` is the number written. Returns 0 or an
  /// errno.
  virtual int WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
                      std::size_t& moved) = 0;
  /// The file's modification time as date and time words. Returns 0 or an errno.
  virtual int FileStamp(int handle, DosStamp& stamp) = 0;
  /// Closes the handle; it is released whatever the outcome. Returns 0 or an errno.
  virtual int Close(int handle) = 0;

  // ----- The adoption journal and undo -----

  /// The facts of the open file. Returns 0 or an errno.
  virtual int Facts(int handle, FileFacts& facts) = 0;
  /// The facts of what the host path names, a symbolic link not followed. Returns 0 or an errno.
  virtual int FactsOfPath(const std::string& host_path, FileFacts& facts) = 0;
  /// Opens the journal for reading and appending, creating it (mode 0600 under the umask) when
  /// it does not exist, never following a symbolic link and never blocking, and takes an
  /// exclusive lock on it for as long as it is open (EWOULDBLOCK when another process holds
  /// one). The caller checks that it is a regular file. Returns 0 and the handle, or an errno.
  virtual int OpenJournal(const std::string& host_path, int& handle) = 0;
  /// Writes all the bytes at the end of the file and waits until its data is on the disk.
  /// Returns 0 or an errno.
  virtual int AppendDurably(int handle, std::string_view bytes) = 0;
  /// Cuts the file back to the size. Returns 0 or an errno.
  virtual int Truncate(int handle, std::int64_t size) = 0;
  /// Sets the file's modification time, leaving its access time. Returns 0 or an errno.
  virtual int SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) = 0;

  // ----- Time -----

  /// The date of the day in the local time zone.
  virtual LocalDate Today() = 0;
};

}  // namespace vestralo
