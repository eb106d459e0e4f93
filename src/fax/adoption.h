// Giving a 2-D coded file without the header mark the header bytes that declare 2-D coding.
#pragma once

#include "fax/report.h"
#include "files/found_file.h"

namespace vestralo {

/// Prints the adoption's lines and rewrites the header in place with positioned writes, in
/// this order: byte 13 becomes 4 unless it reads as a number of 2 or more, then byte 15 becomes 2
/// (the mark) and byte 16 becomes 0, these two in one write. Byte 14 is never written. Only
/// the header bytes up to 13 are read. A break waits until the file is closed
/// again. A dry run opens the file read-only, meets the errors that the open for writing would
/// meet, and writes nothing.
void Adopt(Report& report, const FoundFile& file, bool dry_run);

}  // namespace vestralo
