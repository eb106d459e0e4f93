#include "fax/adoption.h"

#include <string>
#include <vector>

#include "run/number_from_text.h"

namespace vestralo {

namespace {

constexpr int kChannel = 1;

}  // namespace

void Adopt(RunContext& run, const FileName& file) {
  RunControl& control = run.control;
  ChannelTable& channels = run.channels;
  bool dry_run = run.options.dry_run;
  control.StepCheck();
  run.console.PrintText("", Ending::LineEnd);
  control.StepCheck();
  run.console.PrintText(dry_run ? "2-D coded Fax, would be adopted" : "2-D coded Fax, adopting",
                        Ending::LineEnd);
  control.StepCheck();
  channels.OpenChannel(file, kChannel, dry_run ? Access::DryReadWrite : Access::ReadWrite);
  {
    RunControl::BreakShield shield(control);
    std::uint8_t old_byte = channels.ReadAt(kChannel, 13);
    if (!dry_run) {
      std::vector<Rewrite> rewrites;
      if (NumberFromText(std::string(1, static_cast<char>(old_byte))) < 2) {
        rewrites.push_back({13, 4});
      }
      rewrites.push_back({15, 2});
      rewrites.push_back({16, 0});
      if (run.journal != nullptr) run.journal->Record(channels, kChannel, rewrites);
      for (const Rewrite& rewrite : rewrites) {
        channels.WriteAt(kChannel, rewrite.position, rewrite.byte);
      }
    }
    channels.CloseAllChannels();
  }
  control.StepCheck();
}

}  // namespace vestralo
