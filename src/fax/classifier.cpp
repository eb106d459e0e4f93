#include "fax/classifier.h"

#include <algorithm>
#include <cmath>

#include "fax/header.h"
#include "fax/journal_line.h"
#include "files/file_services.h"

namespace vestralo {

namespace {

using header::kChannel;
using header::kMark;
using header::kMarkPosition;
using header::kSampledRange;
constexpr std::int32_t kDotInterval = 500;
constexpr int kThreshold = 50;

// Written so that the compiler counts many bytes at a time, in one-byte lanes that cannot
// overflow within a stretch of 240: the sampled range is most of the work a file costs.
std::int32_t CountZeros(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kStretch = 240;  // whole 16-byte vectors
  std::int32_t zeros = 0;
  while (!bytes.empty()) {
    std::span<const std::uint8_t> stretch = bytes.first(std::min(kStretch, bytes.size()));
    std::uint8_t count = 0;
    for (std::uint8_t byte : stretch) count = static_cast<std::uint8_t>(count + (byte == 0));
    zeros += count;
    bytes = bytes.subspan(stretch.size());
  }
  return zeros;
}

}  // namespace

Classification Classify(Report& report, const FoundFile& file, std::vector<std::uint8_t>* sample) {
  // Each call on the channel goes through the report, so a pending break is taken before it.
  auto channels = [&report]() -> ChannelTable& { return report.FilesOrBreak().channels; };
  channels().OpenChannel(file, kChannel, Access::ReadOnly);
  Classification outcome;
  outcome.size = channels().OpenedSize();
  bool marked = false;
  std::int32_t position = 0;
  std::int32_t zeros = 0;
  bool journal = false;
  if (sample != nullptr) sample->clear();

  // Byte 15 gives the same answer in every pass, so the mark can only be found in the first,
  // before any sample is taken.
  if (!channels().AtEnd(kChannel) && channels().ReadByte(kChannel, kMarkPosition) == kMark) {
    report.Print(" 2-D coded Fax with 2-D-Header, skipped", Ending::LineEnd);
    position = 1;
    marked = true;
  }
  // Samples go in runs up to the next dot; the position that a run stops short of lies at the
  // end of the file, at a read failure or past the block, and is read by itself.
  while (!marked && position < kSampledRange) {
    std::int32_t want =
        std::min(kSampledRange, (position / kDotInterval + 1) * kDotInterval) - position;
    std::span<const std::uint8_t> bytes = channels().ReadRun(kChannel, position + 1, want);
    // A journal of any version is never adopted: rewriting it would lose the way back.
    if (position == 0) {
      journal = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                    .starts_with(kJournalMark);
    }
    zeros += CountZeros(bytes);
    position += static_cast<std::int32_t>(bytes.size());
    if (sample != nullptr) sample->insert(sample->end(), bytes.begin(), bytes.end());
    if (static_cast<std::int32_t>(bytes.size()) < want) {
      ++position;
      std::uint8_t byte = channels().ReadByte(kChannel, position);
      if (byte == 0) ++zeros;
      if (!channels().AtEnd(kChannel) && sample != nullptr) sample->push_back(byte);
    }
    if (position % kDotInterval == 0) report.Print(".", Ending::SameLine);
    if (channels().AtEnd(kChannel)) break;
  }
  channels().CloseAllChannels();

  std::int32_t zero_product = zeros * 100;
  // Rounded to nearest, a tie to the even one: 49.5 gives 50.
  auto percentage =
      static_cast<std::int16_t>(std::nearbyint(static_cast<double>(zero_product) / position));
  if (!marked) {
    outcome.zeros = zeros;
    outcome.samples = position;
    outcome.percentage = percentage;
  }
  if (percentage < kThreshold && !marked && !journal) {
    outcome.verdict = Verdict::Coded2D;
  } else if (marked) {
    outcome.verdict = Verdict::Marked;
  } else {
    report.Print("", Ending::LineEnd);
    report.Print(" Not a 2-D coded Fax", Ending::LineEnd);
  }
  return outcome;
}

}  // namespace vestralo
