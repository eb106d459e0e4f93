/*
 * Writes a found file's date and time over the start of the caller's buffer. The entry is looked
 * up, opened relative to its directory's handle, asked for its stamp and closed, in that order.
 * Ordinary host errors end in a quiet `NotRead`, while critical ones raise, after the close if the
 * file was open.
 */
#include "files/file_date_time.h"

#include "base/run_error.h"

namespace vestralo {

namespace {

constexpr std::size_t kNameLimit = 128;
constexpr std::size_t kTextLength = 17;

void RaiseIfCritical(Platform& platform, int error, const std::string& host_path) {
  if (std::optional<ErrorNumber> number = platform.ErrorNumberOf(error, HostCall::DateTime)) {
    RaiseError(*number, host_path);
  }
}

// A field of value v is the characters 48 + v / 10 and 48 + v % 10, with no range check: a
// year of 100 or more starts with ":".
void PutField(std::string& buffer, std::size_t at, unsigned value) {
  buffer[at] = static_cast<char>('0' + value / 10);
  buffer[at + 1] = static_cast<char>('0' + value % 10);
}

}  // namespace

DateResult FileDateTime(Platform& platform, std::string& buffer, const FoundFile& file,
                        DosStamp& stamp) {
  // Tested before the host path, so an empty or overlong name fails quietly even where an empty
  // path would raise 64.
  if (file.name.empty() || file.name.size() > kNameLimit) return DateResult::NotRead;
  if (file.host_path.empty()) RaiseError(ErrorNumber::BadFileName);
  const std::string& host_path = file.host_path;
  if (int error = platform.LookUp(file.directory_handle, file.host_name)) {
    RaiseIfCritical(platform, error, host_path);
    return DateResult::NotRead;
  }
  int handle;
  FileFacts facts;
  if (int error =
          platform.Open(file.directory_handle, file.host_name, Access::ReadOnly, handle, facts)) {
    RaiseIfCritical(platform, error, host_path);
    return DateResult::NotRead;
  }
  DateResult result = DateResult::NotRead;
  int error = 0;
  if (buffer.size() > kTextLength - 1) {
    error = platform.FileStamp(handle, stamp);
    if (error == 0) {
      unsigned year = stamp.date >> 9;
      PutField(buffer, 0, stamp.date & 0x1F);
      buffer[2] = '/';
      PutField(buffer, 3, (stamp.date >> 5) & 0x0F);
      buffer[5] = '/';
      // The stamp counts years from 1980: 19 gives "99", 20 gives "00", and 120 gives 100, which
      // `PutField` writes as ":0".
      PutField(buffer, 6, year >= 20 ? year - 20 : year + 80);
      buffer[8] = ' ';
      PutField(buffer, 9, stamp.time >> 11);
      buffer[11] = ':';
      PutField(buffer, 12, (stamp.time >> 5) & 0x3F);
      buffer[14] = ':';
      PutField(buffer, 15, (stamp.time & 0x1F) * 2);
      result = DateResult::Written;
    }
  }
  // The file is closed on every path that opened it, a critical error's included.
  int close_error = platform.Close(handle);
  // The stamp's error goes before the close's; a critical close error raises even when the buffer
  // has been written.
  RaiseIfCritical(platform, error, host_path);
  RaiseIfCritical(platform, close_error, host_path);
  return result;
}

}  // namespace vestralo
