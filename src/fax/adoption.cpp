#include "fax/adoption.h"

#include <string>
#include <vector>

#include "base/number_from_text.h"
#include "files/file_services.h"

namespace vestralo {

namespace {

constexpr int kChannel = 1;

}  // namespace

void Adopt(Report& report, const FoundFile& file, bool dry_run, Journal* journal) {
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
      std::vector<Rewrite> rewrites;
      if (NumberFromText(std::string(1, static_cast<char>(old_byte))) < 2) {
        rewrites.push_back({13, 4});
      }
      rewrites.push_back({15, 2});
      rewrites.push_back({16, 0});
      if (journal != nullptr) journal->Record(channels, kChannel, rewrites);
      for (const Rewrite& rewrite : rewrites) {
        channels.WriteByte(kChannel, rewrite.position, rewrite.byte);
      }
    }
    channels.CloseAllChannels();
  }
  // A break that arrived during the rewrite is taken now that the file is closed.
  report.CheckBreak();
}

}  // namespace vestralo
