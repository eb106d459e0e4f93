// Every primitive of the host, in one list: the interface (platform.h) is declared from it, each
// host's platform (POSIX, Windows) declares its implementations from it, and the fault layer of
// the tests is made from it, so that a call added here does not build until each of them has
// it. Each entry is CALL(result, name, parameters, arguments); what the call means is said above
// it. The rules that are the same on every host are not calls of the list: they are written
// once, above these (platform.h, host_files.cpp).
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
  /* The characters of the bytes 80h to FFh, in UTF-8, one a byte, where the host reads the */ \
  /* report's bytes in a code page of its own (on Windows, the single-byte OEM code page     */ \
  /* that the command text was converted into): a terminal shows them, and messages show     */ \
  /* typed text with them. Empty where that code page is 437.                                */ \
  CALL(std::vector<std::string>, HighScreenGlyphs, (), ())                                      \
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
  /* Opens the directory that is the entry `name` (its own name, `DirEntry::own_name` where  */ \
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
  /* Opens an existing file, the entry `name` of the open directory (or, with                */ \
  /* kWorkingDirectory, the file at the host path `name`), for reading or, with `write`, for */ \
  /* reading and writing; never creating it, never following a symbolic link in the entry   */ \
  /* itself (the host's link error, of kind `IsALink`) and never blocking. `sharing` is what */ \
  /* others may still do with the file while it is open, on a host that sets that at the     */ \
  /* open (Windows); elsewhere the locks do it. No other rule is applied: what may be opened */ \
  /* for what is `Open`'s. Returns 0, the handle and the facts of the file opened, or a host */ \
  /* error.                                                                                  */ \
  CALL(int, OpenFile,                                                                           \
       (int directory, const std::string& name, bool write, Sharing sharing, int& handle,       \
        FileFacts& facts),                                                                      \
       (directory, name, write, sharing, handle, facts))                                        \
  /* Whether the host would let the caller write the regular file, the entry `name` of the   */ \
  /* open directory, without writing it or keeping a handle: what a dry run asks before its  */ \
  /* reading open, to be refused where the run would be. Returns 0, or the host error that a */ \
  /* read-write open would meet; a name that is no regular file is 0, for the open to judge. */ \
  CALL(int, CouldWrite, (int directory, const std::string& name), (directory, name))            \
  /* Takes a shared or, with `exclusive`, an exclusive lock on the whole open file, without  */ \
  /* waiting, for as long as the handle is open. Returns 0, or a host error: one of kind     */ \
  /* `Locked` where another process holds a lock, `Interrupted` to be asked again. A host    */ \
  /* whose open sets the sharing (Windows) has nothing more to take: 0.                      */ \
  CALL(int, Flock, (int handle, bool exclusive), (handle, exclusive))                           \
  /* Takes the record lock on the whole open file that the mode says, without waiting, for   */ \
  /* as long as the handle is open, so that holders of either kind of host lock conflict     */ \
  /* with the run.                                                                           */ \
  /* Returns 0, or a host error: one of kind `Locked` or `AccessRefused` where another       */ \
  /* process holds a lock, `Interrupted` to be asked again. 0 where the open sets sharing.   */ \
  CALL(int, RecordLock, (int handle, RecordLockMode mode), (handle, mode))                      \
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
  /* The facts of the open file, the owner's included. Returns 0 or a host error. */            \
  CALL(int, Facts, (int handle, FileFacts& facts), (handle, facts))                             \
  /* The facts of the entry `name` of the open directory (or, with kWorkingDirectory, of     */ \
  /* what the host path `name` names), a symbolic link not followed. Returns 0 or a host     */ \
  /* error.                                                                                  */ \
  CALL(int, FactsOfEntry, (int directory, const std::string& name, FileFacts& facts),           \
       (directory, name, facts))                                                                \
  /* The name of the file's owner, or its number where the host knows no name. Returns 0 or  */ \
  /* a host error.                                                                           */ \
  CALL(int, OwnerName, (int handle, std::string& name), (handle, name))                         \
  /* Opens the journal at the host path, never following a symbolic link and never          */ \
  /* blocking: to append, for reading and appending, created (for the caller alone: mode     */ \
  /* 0600 under the umask) where nothing stands, with `created` saying whether it was; to    */ \
  /* undo, an existing one for reading and appending, since an undo records its own steps   */ \
  /* in it. On a host that sets sharing at the open (Windows) the handle shares nothing.     */ \
  /* Returns 0, the handle and the file's facts, or a host error.                            */ \
  CALL(int, OpenJournalFile,                                                                    \
       (const std::string& host_path, JournalUse use, int& handle, bool& created,               \
        FileFacts& facts),                                                                      \
       (host_path, use, handle, created, facts))                                                \
  /* Makes the name of a file just created at the host path survive a crash: its directory's */ \
  /* entries are flushed to the disk where the host needs that asked. Returns 0 or a host    */ \
  /* error.                                                                                  */ \
  CALL(int, FlushDirectoryOf, (const std::string& host_path), (host_path))                      \
  /* Removes the file open on the handle, which the host path names (the caller has checked  */ \
  /* that it still does): by its handle where the host can, else by the path. Returns 0 or a */ \
  /* host error.                                                                             */ \
  CALL(int, RemoveFile, (const std::string& host_path, int handle), (host_path, handle))        \
  /* Writes all the bytes at the end of the file and waits until its data is on the disk    */ \
  /* (with no bytes, only waits for what was appended before). Returns 0 or a host error.    */ \
  CALL(int, AppendDurably, (int handle, std::string_view bytes), (handle, bytes))               \
  /* Writes all the bytes at the end of the file at once, without waiting for the disk: a    */ \
  /* kill after the call cannot lose them, a crash can. Returns 0 or a host error; a write   */ \
  /* that failed part-way leaves the bytes written before the failure.                       */ \
  CALL(int, Append, (int handle, std::string_view bytes), (handle, bytes))                      \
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
  /* The host's own error of the kind, for the rules that the platform applies above these   */ \
  /* calls: what `Open` refuses a file with, for one.                                        */ \
  CALL(int, ErrorOfKind, (HostErrorKind kind), (kind))                                          \
                                                                                                \
  /* ----- Time ----- */                                                                        \
  /* The date of the day in the local time zone. */                                             \
  CALL(LocalDate, Today, (), ())
// clang-format on
