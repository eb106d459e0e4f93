// The host services that the program needs, with the meaning that its parts rely on. The parts
// reach the host only through this interface: one POSIX implementation runs the program, and
// tests put stand-ins in its place (to fail a call, or to count what was read and written). The
// calls themselves are listed, with what each means, in platform_calls.h.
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

/// One entry of a host directory. `regular` is true only for a regular file, `directory` only
/// for a directory, neither of them a symbolic link or a reparse point.
struct DirEntry {
  std::string name;
  bool regular = false;
  bool directory = false;
  /// Where `name` is another name than the entry's own (on Windows, the short name of a
  /// directory whose own name is long), its own name: directories are entered by it.
  std::string long_name;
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
  AccessRefused,  // the host or the platform refused the access
  Other,
};

/// The directory handle that stands for the working directory: an `Open` of a host path.
inline constexpr int kWorkingDirectory = -2;

class Platform {
 public:
  virtual ~Platform() = default;

#define VESTRALO_DECLARE_CALL(result, name, parameters, arguments) \
  virtual result name parameters = 0;
  VESTRALO_PLATFORM_CALLS(VESTRALO_DECLARE_CALL)
#undef VESTRALO_DECLARE_CALL
};

}  // namespace vestralo
