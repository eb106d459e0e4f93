// A file's date and time as the text "DD/MM/YY HH:MM:SS", written into a buffer in place.
#pragma once

#include <string>

#include "files/found_file.h"
#include "platform/platform.h"

namespace vestralo {

enum class DateResult {
  Written,  // the first 17 characters of the buffer hold the file's date and time
  NotRead,  // an ordinary failure: the buffer is as it was
};

/// Reads the file's date and time into the first 17 characters of the buffer, and hands out the
/// time stamp it was written from; a buffer of 16 characters or fewer is left as it is (the file
/// is still opened and closed). Fails quietly: only a critical error raises its number, and a
/// file whose host path cannot be worked out raises 64.
DateResult FileDateTime(Platform& platform, std::string& buffer, const FoundFile& file,
                        DosStamp& stamp);

}  // namespace vestralo
