#include "fax/adoption.h"

#include <span>
#include <string>

#include "base/number_from_text.h"
#include "base/run_error.h"
#include "fax/header.h"
#include "files/file_services.h"

namespace vestralo {

namespace {

using header::kChannel;
// The header's declaration of 2-D coding: byte 13 is read, and rewritten unless it already
// holds a number of 2 or more; bytes 15 and 16, next to each other, go in one write.
using header::kLastPosition;
using header::kLinesByte;
using header::kLinesPosition;
using header::kMarkBytes;
using header::kMarkPosition;

// The journal's entry for the file open on the channel, whose facts are given, with the bytes
// it holds now at the positions about to be rewritten.
void FillEntry(ChannelTable& channels, const FileFacts& facts, bool lines, JournalEntry& entry) {
  entry.host_path = channels.HostPath(kChannel);
  entry.device = facts.device;
  entry.inode = facts.inode;
  entry.size = facts.size;
  entry.mtime = {facts.mtime_seconds, facts.mtime_nanos};
  entry.bytes.Clear();
  if (lines) {
    entry.bytes.Add({kLinesPosition, channels.ReadByte(kChannel, kLinesPosition), kLinesByte});
  }
  for (std::int32_t i = 0; i < 2; ++i) {
    entry.bytes.Add(
        {kMarkPosition + i, channels.ReadByte(kChannel, kMarkPosition + i), kMarkBytes[i]});
  }
}

}  // namespace

void Adopt(Report& report, const FoundFile& file, bool dry_run, Journal* journal) {
  report.Print("", Ending::LineEnd);
  report.Print(dry_run ? "2-D coded Fax, would be adopted" : "2-D coded Fax, adopting",
               Ending::LineEnd);
  // Without a journal byte 13 is all that is read; the journal also keeps what 15 and 16 held.
  report.FilesOrBreak().channels.OpenChannel(file, kChannel,
                                             dry_run ? Access::DryReadWrite : Access::ReadWrite,
                                             journal != nullptr ? kLastPosition : kLinesPosition);
  {
    Report::BreakShield shield(report);
    ChannelTable& channels = report.FilesOrBreak().channels;
    std::uint8_t old_byte = channels.ReadByte(kChannel, kLinesPosition);
    if (!dry_run) {
      bool lines = NumberFromText(std::string(1, static_cast<char>(old_byte))) < 2;
      if (journal != nullptr) {
        // The journal names the file by its path, which must still lead to the file that the
        // run holds in the directory it holds, whatever was renamed above them.
        FileFacts facts = channels.Facts(kChannel);
        if (!report.FilesOrBreak().platform.StillNames(file.host_path, facts)) {
          RaiseError(ErrorNumber::PathFileAccessError, file.host_path,
                     "its path leads to another file now");
        }
        FillEntry(channels, facts, lines, journal->entry());
        journal->Record(report, journal->entry());
      }
      if (lines) channels.WriteByte(kChannel, kLinesPosition, kLinesByte);
      channels.WriteRun(kChannel, kMarkPosition, kMarkBytes);
      if (journal != nullptr) {
        // The time the writes gave the file: an undo sets the old one back only over this one.
        FileFacts facts = channels.Facts(kChannel);
        journal->RecordAfter(report,
                             {facts.device, facts.inode, {facts.mtime_seconds, facts.mtime_nanos}});
      }
    }
    channels.CloseAllChannels();
  }
  // A break that arrived during the rewrite is taken now that the file is closed.
  report.EndOnBreak();
}

}  // namespace vestralo
