// The host services that the program needs, with the meaning that its parts rely on. The parts
// reach the host only through this interface: each host's platform (POSIX, Windows) gives the
// primitives, listed with what each means in platform_calls.h, and tests put stand-ins in their
// place (to fail a call, or to count what was read and written). What is the same on every host
// (which files may be opened for what, the journal file's opening and removal) is written once
// here, above the primitives, so that a stand-in's faults reach it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "platform/platform_calls.h"

namespace vestralo {

/// `DryReadWrite` opens read-only, but is refused wherever a `ReadWrite` open would be: a dry
/// run meets the same errors as the run it stands for, and writes nothing.
enum class Access { ReadOnly, ReadWrite, DryReadWrite };

/// What others may still do with a file that the run holds open, on a host that sets it at the
/// open: read it, or nothing.
enum class Sharing { Reading, Nothing };

/// The record lock of an open: shared or exclusive.
enum class RecordLockMode { Read, Write };

/// What the journal is opened for: a run appends to it, an undo reads it.
enum class JournalUse { Append, Undo };

/// One entry of a host directory, under the name that the search matches (on Windows its 8.3
/// name). `regular` is true only for a regular file, `directory` only for a directory, neither
/// of them a symbolic link or a reparse point.
struct DirEntry {
  std::string name;
  bool regular = false;
  bool directory = false;
  /// The entry's own name where it is listed under another (its long name, on Windows), which
  /// can change: what opens it and what messages and the journal name it by.
  std::string own_name = {};

  const std::string& host_name() const { return own_name.empty() ? name : own_name; }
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
  std::uint64_t links = 1;          // how many names the file has
  bool regular = false;             // a regular file (a symbolic link is not followed)
  bool read_only = false;           // the host's read-only mark: the owner write bit, the attribute
  bool owned_by_caller = false;     // the user who runs the program owns it
  bool writable_by_others = false;  // someone besides its owner may write it (group or others)
};

/// The kind of call whose host error is turned into an error number: the same host error can
/// mean different errors in each.
enum class HostCall {
  Open,      // opening a channel
  Read,      // a channel's block read
  Write,     // a channel's positioned write
  Close,     // closing a channel
  List,      // listing the directory of a search
  DateTime,  // the calls of the file date-time text, which fail quietly
};

/// The kinds of host error that a caller treats apart from the rest.
enum class HostErrorKind {
  Missing,        // no entry of that name
  NotADirectory,  // a component of the path is no directory
  Locked,         // another process holds a lock on the file
  IsALink,        // the name is a symbolic link, which is not followed
  IsADirectory,
  AccessRefused,   // the host or the platform refused the access
  SeveralNames,    // the platform refused to write a file that has more than one name
  ReadOnlyVolume,  // the file system holds nothing that may be written
  Immutable,       // the file may not be changed (immutable), or only added to (append-only)
  Interrupted,     // the call was interrupted before it did anything, and may be made again
  Other,
};

/// Why the host refused an open, in words for its line on standard error, where the error
/// number alone does not say it ("locked by another process"); empty where the number says all.
/// `facts` are those that the refusal gave.
std::string RefusalWords(HostErrorKind kind, const FileFacts& facts);

/// Whether the two facts are of one file: the same device (volume) and inode (file index).
inline bool SameFile(const FileFacts& one, const FileFacts& other) {
  return one.device == other.device && one.inode == other.inode;
}

/// The directory handle that stands for the working directory: an `Open` of a host path.
inline constexpr int kWorkingDirectory = -2;

class Platform {
 public:
  virtual ~Platform() = default;

#define VESTRALO_DECLARE_CALL(result, name, parameters, arguments) \
  virtual result name parameters = 0;
  VESTRALO_PLATFORM_CALLS(VESTRALO_DECLARE_CALL)
#undef VESTRALO_DECLARE_CALL

  // The rules of every host, above the primitives (host_files.cpp).

  /// The version of the file services, major * 256 + minor.
  int DosVersion() const { return 5 * 256; }

  /// Opens an existing regular file as `OpenFile` does (never creating it, no link followed in
  /// the entry itself, never blocking). A `ReadOnly` handle holds a shared, a `ReadWrite`
  /// handle an exclusive lock while it is open; a lock that another process holds is a `Locked`
  /// error. A `ReadWrite` open of a file marked read-only, or an open of anything but a regular
  /// file, is refused as `AccessRefused`; one of a file with more than one name (a hard link,
  /// which a write in place would change under every name) as `SeveralNames`, with its facts. A
  /// `DryReadWrite` open is refused wherever the host says a write would be (`CouldWrite`), and
  /// holds the shared locks of a `ReadOnly` one: it meets another process's exclusive lock as a
  /// `Locked` error, and stops no one's reading. Returns 0, the handle and the facts of the file
  /// opened, or a host error.
  int Open(int directory, const std::string& name, Access access, int& handle, FileFacts& facts);

  /// Opens the journal for reading and appending, created when it does not exist, and takes an
  /// exclusive lock on it for as long as it is open (a `Locked` error when another process
  /// holds one). `created` says whether it made the file; a created journal's name is made to
  /// survive a crash that its lines survive, or the journal is removed again. A journal marked
  /// read-only is refused as `AccessRefused`. The caller checks that it is a regular file.
  /// Returns 0 and the handle, or a host error.
  int OpenJournal(const std::string& host_path, int& handle, bool& created);
  /// Opens an existing journal for reading and appending, with the links, blocking, lock and
  /// read-only refusal of `OpenJournal`: an undo holds it from start to end and records its own
  /// steps in it. Returns 0 and the handle, or a host error.
  int OpenJournalToUndo(const std::string& host_path, int& handle);
  /// Removes the journal that `OpenJournal` created and the run could not start, when the path
  /// still names the file open on the handle. Returns 0 or a host error.
  int RemoveJournal(const std::string& host_path, int handle);

  /// Whether the host path, the text that messages and the journal give, still leads to the
  /// file open with these facts: the run works in the directories it holds whatever is renamed
  /// above them, and a journal must name what the run wrote. For a file of one name (no other
  /// is written) that is the directory's own identity too.
  bool StillNames(const std::string& host_path, const FileFacts& open_file);

 private:
  /// The journal's open for its use, with the exclusive lock and the rules of both calls above.
  int HoldJournal(const std::string& host_path, JournalUse use, int& handle, bool& created);
  /// Takes the whole-file and the record lock of an open, shared or exclusive, asking again
  /// while interrupted; a lock call refused for its access met another holder. Returns 0 or a
  /// host error.
  int LockWhole(int handle, bool exclusive);
  /// The host error of an open that the rules refuse after the host opened the file: the
  /// handle is closed again.
  int Refuse(int handle, int error);
};

}  // namespace vestralo
