// Every call of the platform, in one list: the interface (platform.h) is declared from it, the
// POSIX platform declares its implementations from it, and the fault-injecting platform of the
// tests names its calls after it, so that a call added here does not build until each of them
// has it. Each entry is CALL(result, name, parameters, arguments); what the call means is said
// above it.
#pragma once

// clang-format off
#define VESTRALO_PLATFORM_CALLS(CALL)                                                           \
  /* ----- Console ----- */                                                                     \
  /* Whether standard output (input) is a terminal; one that is not counts as redirected. */    \
  CALL(bool, StdoutIsTerminal, (), ())                                                          \
  CALL(bool, StdinIsTerminal, (), ())                                                           \
  /* Whether standard error is a terminal, and whether it is the same terminal or file as    */ \
  /* standard output, so that what goes to one shows among what goes to the other.          */ \
  CALL(bool, StderrIsTerminal, (), ())                                                          \
  CALL(bool, StderrIsStdout, (), ())                                                            \
  /* Writes the bytes to standard output. Returns 0, or the host error when not all of them  */ \
  /* could be written: a full disk or a closed pipe loses output without stopping the run.   */ \
  CALL(int, WriteStdout, (std::string_view bytes), (bytes))                                     \
  /* Writes a message for the user to standard error. */                                        \
  CALL(void, WriteStderr, (std::string_view bytes), (bytes))                                    \
  /* Discards what has been typed on the terminal but not yet read. */                          \
  CALL(void, DiscardTypeAhead, (), ())                                                          \
  /* The short pause before the key prompt waits. */                                            \
  CALL(void, Pause, (), ())                                                                     \
  /* Waits for one key on the terminal, without echo, and puts the terminal settings back. */   \
  CALL(void, WaitForKey, (), ())                                                                \
  /* A monotonic clock in milliseconds, for holding console output no longer than it should. */ \
  CALL(std::int64_t, MonotonicMillis, (), ())                                                   \
  /* True when the user has asked for a break (SIGINT) since the last call; the request is   */ \
  /* taken by the call.                                                                      */ \
  CALL(bool, TakeBreakRequest, (), ())                                                          \
                                                                                                \
  /* ----- Drive, directories and names ----- */                                               \
  /* The version of the file services, major * 256 + minor. */                                  \
  CALL(int, DosVersion, (), ())                                                                 \
  /* The longest path the host takes, in bytes, without the terminating NUL. */                 \
  CALL(std::size_t, PathLimit, (), ())                                                          \
  /* The current drive as a number: 1 for A: to 26 for Z:, or 0 where the working directory  */ \
  /* lies on no lettered drive (a share named by its path). Linux has the one drive C:.      */ \
  CALL(int, CurrentDrive, (), ())                                                               \
  /* The host path of the root directory of the drive (its number; 0 as above), "/" for C:   */ \
  /* on Linux. Returns 0 or a host error: a drive that does not exist is an unknown unit.    */ \
  CALL(int, DriveRoot, (int drive, std::string& root), (drive, root))                           \
  /* The current directory of the drive (its number; 0 as above) as a host path below its    */ \
  /* root ("/dir/dir", "/" at the root); empty with `error` set when it cannot be had.       */ \
  CALL(std::string, DriveDirectory, (int drive, int& error), (drive, error))                    \
  /* Makes the host path, relative to the working directory, the working directory. Returns  */ \
  /* 0 or a host error.                                                                      */ \
  CALL(int, EnterDirectory, (const std::string& host_path), (host_path))                        \
  /* Opens the directory at the host path for listing and for opening its entries, following */ \
  /* links on the way as any look-up of a path does. Returns 0 and the handle, which `Close` */ \
  /* releases, or a host error.                                                              */ \
  CALL(int, OpenDirectory, (const std::string& host_path, int& handle), (host_path, handle))    \
  /* Lists the entries of the open directory, from its start (without "." and ".."). Returns */ \
  /* 0 or a host error.                                                                      */ \
  CALL(int, ListDirectory, (int directory, std::vector<DirEntry>& entries),                     \
       (directory, entries))                                                                    \
  /* Whether the host path names an existing directory. */                                      \
  CALL(bool, IsDirectory, (const std::string& host_path), (host_path))                          \
  /* Looks the entry of the open directory up, a link not followed. Returns 0 when it names  */ \
  /* something, else the host error that the look-up failed with.                            */ \
  CALL(int, LookUp, (int directory, const std::string& name), (directory, name))                \
  /* Opens the directory that is the entry `name` (its own name, `DirEntry::long_name` where */ \
  /* the listing gives one) of the open directory, for listing and for opening its entries,  */ \
  /* never following a symbolic link or a reparse point in the entry: a link is `IsALink`,   */ \
  /* anything but a directory `NotADirectory`. Held as `OpenDirectory` holds its handle.     */ \
  /* Returns 0 and the handle, which `Close` releases, or a host error.                      */ \
  CALL(int, OpenSubdirectory, (int directory, const std::string& name, int& handle),            \
       (directory, name, handle))                                                               \
                                                                                                \
  /* ----- Files ----- */                                                                       \
  /* How many more handles the process may open before the host refuses one. */                 \
  CALL(std::size_t, SpareHandles, (), ())                                                       \
  /* Opens an existing regular file, the entry `name` of the open directory (or, with        */ \
  /* kWorkingDirectory, the file at the host path `name`), never creating one and never      */ \
  /* following a symbolic link in the entry itself. A `ReadOnly` handle holds a shared, a    */ \
  /* `ReadWrite` handle an exclusive lock while it is open; a lock that another process      */ \
  /* holds is a `Locked` error. A `ReadWrite` open of a file whose owner write bit is clear, */ \
  /* or an open of anything but a regular file, is refused as `AccessRefused`. A             */ \
  /* `DryReadWrite` handle holds the locks of a `ReadWrite` one where it can without write   */ \
  /* access (an exclusive whole-file lock, a shared record lock after testing for a          */ \
  /* conflicting one). Returns 0, the handle and the facts of the file opened, or a host     */ \
  /* error.                                                                                  */ \
  CALL(int, Open,                                                                               \
       (int directory, const std::string& name, Access access, int& handle, FileFacts& facts),  \
       (directory, name, access, handle, facts))                                                \
  /* Reads up to buffer.size() bytes at the 0-based offset; `moved` is the number read, fewer */ \
  /* only at the end of the file or when an error stopped the read part-way. Returns 0 or the */ \
  /* host error that stopped it.                                                             */ \
  CALL(int, ReadAt,                                                                             \
       (int handle, std::span<std::uint8_t> buffer, std::int64_t offset, std::size_t& moved),   \
       (handle, buffer, offset, moved))                                                         \
  /* Reads as `ReadAt`, with the same bytes and errors, and says in `waited` whether they     */ \
  /* were not all in memory yet, so that the read had to wait for the device.                */ \
  CALL(int, ReadCachedAt,                                                                       \
       (int handle, std::span<std::uint8_t> buffer, std::int64_t offset, std::size_t& moved,    \
        bool& waited),                                                                          \
       (handle, buffer, offset, moved, waited))                                                 \
  /* Asks the host to start reading the first `length` bytes of the regular file, the entry  */ \
  /* `name` of the open directory, into memory, without waiting for them. No link is         */ \
  /* followed, nothing but a regular file is asked for, no lock is taken, nothing is written */ \
  /* and no handle is held past the call; a failure is no one's concern, since the file's    */ \
  /* own open meets whatever stands there. Called from the read-ahead's helper thread,       */ \
  /* beside the run's own calls.                                                             */ \
  CALL(void, AdviseWillNeed, (int directory, const std::string& name, std::int64_t length),     \
       (directory, name, length))                                                               \
  /* Writes the bytes at the 0-based offset; `moved` is the number written. Returns 0 or a   */ \
  /* host error.                                                                             */ \
  CALL(int, WriteAt,                                                                            \
       (int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,                   \
        std::size_t& moved),                                                                    \
       (handle, bytes, offset, moved))                                                          \
  /* The file's modification time as date and time words. Returns 0 or a host error. */         \
  CALL(int, FileStamp, (int handle, DosStamp& stamp), (handle, stamp))                          \
  /* Closes the handle of a file or a directory; it is released whatever the outcome.        */ \
  /* Returns 0 or a host error.                                                              */ \
  CALL(int, Close, (int handle), (handle))                                                      \
                                                                                                \
  /* ----- The adoption journal and undo ----- */                                              \
  /* The facts of the open file. Returns 0 or a host error. */                                  \
  CALL(int, Facts, (int handle, FileFacts& facts), (handle, facts))                             \
  /* The facts of the entry `name` of the open directory (or, with kWorkingDirectory, of     */ \
  /* what the host path `name` names), a symbolic link not followed. Returns 0 or a host     */ \
  /* error.                                                                                  */ \
  CALL(int, FactsOfEntry, (int directory, const std::string& name, FileFacts& facts),           \
       (directory, name, facts))                                                                \
  /* The name of the file's owner, or its number where the host knows no name. Returns 0 or  */ \
  /* a host error.                                                                           */ \
  CALL(int, OwnerName, (int handle, std::string& name), (handle, name))                         \
  /* Opens the journal for reading and appending, creating it (mode 0600 under the umask)    */ \
  /* when it does not exist, never following a symbolic link and never blocking, and takes   */ \
  /* an exclusive lock on it for as long as it is open (a `Locked` error when another        */ \
  /* process holds one). `created` says whether it made the file; a created journal's        */ \
  /* directory is flushed, so that the journal's name survives a crash that its lines        */ \
  /* survive. The caller checks that it is a regular file. Returns 0 and the handle, or a    */ \
  /* host error.                                                                             */ \
  CALL(int, OpenJournal, (const std::string& host_path, int& handle, bool& created),            \
       (host_path, handle, created))                                                            \
  /* Opens an existing journal for reading only, with the links, blocking and lock of        */ \
  /* `OpenJournal`: an undo holds it from start to end. Returns 0 and the handle, or a host  */ \
  /* error.                                                                                  */ \
  CALL(int, OpenJournalToUndo, (const std::string& host_path, int& handle), (host_path, handle))\
  /* Removes the journal that `OpenJournal` created and the run could not start, when the    */ \
  /* path still names the file open on the handle. Returns 0 or a host error.                */ \
  CALL(int, RemoveJournal, (const std::string& host_path, int handle), (host_path, handle))     \
  /* Writes all the bytes at the end of the file and waits until its data is on the disk.    */ \
  /* Returns 0 or a host error.                                                              */ \
  CALL(int, AppendDurably, (int handle, std::string_view bytes), (handle, bytes))               \
  /* Cuts the file back to the size. Returns 0 or a host error. */                              \
  CALL(int, Truncate, (int handle, std::int64_t size), (handle, size))                          \
  /* Sets the file's modification time, leaving its access time. Returns 0 or a host error. */  \
  CALL(int, SetModifyTime, (int handle, std::int64_t seconds, std::int64_t nanos),              \
       (handle, seconds, nanos))                                                                \
                                                                                                \
  /* ----- Host errors ----- */                                                                 \
  /* The error number that the host error of the failed call raises, or none where the call  */ \
  /* passes over it. The critical errors (a write-protected or missing medium, an unknown    */ \
  /* unit, a device failure) count in every call; a host error that the table does not name  */ \
  /* is "Path/File access error" (75) for the channel calls and no error at all for a        */ \
  /* listing and the date-time text. A missing file on an open is "File not found" (53):     */ \
  /* whether the directory is missing too is for the caller to ask.                          */ \
  CALL(std::optional<ErrorNumber>, ErrorNumberOf, (int host_error, HostCall call),              \
       (host_error, call))                                                                      \
  /* The host error in words, for a message to the user. */                                    \
  CALL(std::string, ErrorWords, (int host_error), (host_error))                                 \
  /* What kind of failure the host error stands for, where a caller treats one kind apart. */   \
  CALL(HostErrorKind, KindOf, (int host_error), (host_error))                                   \
                                                                                                \
  /* ----- Time ----- */                                                                        \
  /* The date of the day in the local time zone. */                                             \
  CALL(LocalDate, Today, (), ())
// clang-format on
