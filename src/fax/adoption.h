// Giving a 2-D coded file without the header mark the header bytes that declare 2-D coding.
#pragma once

#include "fax/journal.h"
#include "fax/report.h"
#include "files/found_file.h"

namespace vestralo {

/// Prints the adoption's lines and rewrites the header in place, each byte by its own
/// positioned write, in this order: byte 13 becomes 4 unless it reads as a number of 2 or more,
/// byte 15 becomes 2 (the mark), byte 16 becomes 0. With a journal, the file's line is on the
/// disk before the first of them is written, and a journal that cannot be written stops the
/// run with the file untouched. A break waits until the file is closed again. A dry run opens
/// the file read-only, meets the errors that the open for writing would meet, and writes
/// nothing.
void Adopt(Report& report, const FoundFile& file, bool dry_run, Journal* journal);

}  // namespace vestralo
