#include "fax/adoption.h"

#include <string>

#include "base/number_from_text.h"
#include "files/file_services.h"

namespace vestralo {

namespace {

constexpr int kChannel = 1;

}  // namespace

void Adopt(Report& report, const FoundFile& file, bool dry_run) {
  report.Print("", Ending::LineEnd);
  report.Print(dry_run ? "2-D coded Fax, would be adopted" : "2-D coded Fax, adopting",
               Ending::LineEnd);
  report.FileCall().channels.OpenChannel(file, kChannel,
                                         dry_run ? Access::DryReadWrite : Access::ReadWrite);
  {
    Report::BreakShield shield(report);
    ChannelTable& channels = report.FileCall().channels;
    std::uint8_t old_byte = channels.ReadByte(kChannel, 13);
    if (!dry_run) {
      if (NumberFromText(std::string(1, static_cast<char>(old_byte))) < 2) {
        channels.WriteByte(kChannel, 13, 4);
      }
      channels.WriteByte(kChannel, 15, 2);
      channels.WriteByte(kChannel, 16, 0);
    }
    channels.CloseAllChannels();
  }
  // A break that arrived during the rewrite is taken now that the file is closed.
  report.CheckBreak();
}

}  // namespace vestralo
