// The byte channel on its own: the end flag that only the latest transfer sets, and the order
// in which its checks raise their errors.
#include "files/byte_channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/run_error.h"
#include "fax/header.h"
#include "files/qualify_name.h"
#include "support/fault_platform.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Drives a ChannelTable directly over real files in a temporary directory, through a FaultPlatform
// that can make a chosen host call fail. A test writes a file, wraps its name with File as a
// directory search would, opens it on a channel number, then reads or writes at positions that
// count from 1. ErrorOf turns a raised RunError into its number, so failures compare like other
// values. The fixture's directory handle goes into each FoundFile that File builds, so it stays
// open until the test is over.
class ByteChannelTest : public testing::Test {
 protected:
  ByteChannelTest() : platform(dir.path()), channels(platform, header::kSampledRange) {
    platform.OpenDirectory(dir.path(), directory);
  }
  ~ByteChannelTest() override { platform.Close(directory); }

  // The file as a search of the test's directory hands it out; a name with a wildcard is none
  // that a search finds, and its host path cannot be worked out.
  FoundFile File(const std::string& name) {
    // The empty host path makes the open raise 64, which the order table relies on.
    bool found = name.find_first_of("*?") == std::string::npos;
    return {name, DosDirectory(dir.path()), directory, name, found ? dir / name : "", 0};
  }

  // The number of the error that the call raises, or 0.
  template <typename Call>
  int ErrorOf(Call call) {
    // Only RunError is turned into a number; another exception type passes through and fails the
    // test.
    try {
      call();
    } catch (const RunError& error) {
      return error.number;
    }
    return 0;
  }

  // Declaration order matters: platform is built from dir's path and channels from platform, and
  // destruction runs the other way round.
  TempDir dir;
  FaultPlatform platform;
  int directory = -1;
  ChannelTable channels;
};

TEST_F(ByteChannelTest, EndFlagReflectsOnlyTheLatestTransfer) {
  dir.Write("A.FAX", "abc");
  channels.OpenChannel(File("A.FAX"), 1, Access::ReadWrite);
  EXPECT_FALSE(channels.AtEnd(1));  // right after the open, even before any read
  EXPECT_EQ(channels.ReadByte(1, 3), 'c');
  EXPECT_FALSE(channels.AtEnd(1));
  EXPECT_EQ(channels.ReadByte(1, 4), 0);  // past the end: 0, and the flag
  EXPECT_TRUE(channels.AtEnd(1));
  EXPECT_EQ(channels.ReadByte(1, 1000), 0);
  EXPECT_TRUE(channels.AtEnd(1));
  EXPECT_EQ(channels.ReadByte(1, 1), 'a');  // a full read clears it again
  EXPECT_FALSE(channels.AtEnd(1));
  // Position 9 lies past the three bytes, so the flag is set again and the write has something to
  // clear.
  channels.ReadByte(1, 9);
  channels.WriteByte(1, 2, 'B');  // so does any write
  EXPECT_FALSE(channels.AtEnd(1));
  EXPECT_EQ(channels.ReadByte(1, 2), 'B');  // what was written reads back
  channels.CloseAllChannels();
  EXPECT_EQ(dir.Read("A.FAX"), "aBc");
}

TEST_F(ByteChannelTest, EmptyFileReadsOnePositionInTheSamplingLoop) {
  dir.Write("E.FAX", "");
  channels.OpenChannel(File("E.FAX"), 1, Access::ReadOnly);
  int reads = 0;
  // The flag is clear after the open even for an empty file, so the loop reads position 1, gets
  // the flag and stops. The sampling thus counts one position more than a short file has bytes.
  for (std::int32_t position = 1; !channels.AtEnd(1); ++position) {
    channels.ReadByte(1, position);
    ++reads;
  }
  EXPECT_EQ(reads, 1);
}

TEST_F(ByteChannelTest, WritePastTheEndGrowsTheFile) {
  dir.Write("A.FAX", "ab");
  channels.OpenChannel(File("A.FAX"), 1, Access::ReadWrite);
  // Position 13 is offset 12: after the two bytes present, ten zeros fill the gap before the z.
  channels.WriteByte(1, 13, 'z');
  channels.CloseAllChannels();
  EXPECT_EQ(dir.Read("A.FAX"), std::string("ab") + std::string(10, '\0') + "z");
}

TEST_F(ByteChannelTest, ChecksRaiseInTheirOrder) {
  dir.Write("A.FAX", "abc");
  dir.Write("R.FAX", "abc");
  chmod((dir / "R.FAX").c_str(), 0444);
  // Most calls break two rules at once, so the number shows which check comes first. Channel -1
  // with a wildcard name gives 52, so the range check precedes the host path; channel 0 with the
  // same name gives 64, so zero is refused only after it.
  struct Case {
    std::string what;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"channel above 255", [&] { channels.OpenChannel(File(""), 256, Access::ReadOnly); }, 52},
      {"negative channel", [&] { channels.OpenChannel(File("*.FAX"), -1, Access::ReadOnly); }, 52},
      {"empty name", [&] { channels.OpenChannel(File(""), 0, Access::ReadOnly); }, 52},
      {"no host path before channel 0",
       [&] { channels.OpenChannel(File("*.FAX"), 0, Access::ReadOnly); }, 64},
      {"channel 0", [&] { channels.OpenChannel(File("A.FAX"), 0, Access::ReadOnly); }, 52},
      {"missing file", [&] { channels.OpenChannel(File("NONE.FAX"), 2, Access::ReadOnly); }, 53},
      {"directory removed since the search",
       [&] {
         std::filesystem::create_directory(dir / "GONE");
         int gone = -1;
         platform.OpenDirectory(dir / "GONE", gone);
         // The handle outlives the removed directory, so the open fails inside a directory that is
         // gone: 76, not the 53 of a file missing from an existing one.
         std::filesystem::remove(dir / "GONE");
         FoundFile file = {"A.FAX", DosDirectory(dir / "GONE"), gone, "A.FAX", dir / "GONE/A.FAX"};
         try {
           channels.OpenChannel(file, 2, Access::ReadOnly);
         } catch (const RunError&) {
           // The open is expected to throw, so the extra handle is closed here before the error
           // goes on to ErrorOf.
           platform.Close(gone);
           throw;
         }
       },
       76},
      {"read-only file opened for writing",
       [&] { channels.OpenChannel(File("R.FAX"), 2, Access::ReadWrite); }, 75},
      {"position 0 before the channel is looked up", [&] { channels.ReadByte(9, 0); }, 63},
      {"negative position on a write", [&] { channels.WriteByte(9, -5, 0); }, 63},
      {"closed channel", [&] { channels.ReadByte(9, 1); }, 52},
      {"closed channel, end test", [&] { channels.AtEnd(9); }, 52},
      {"channel already open", [&] { channels.OpenChannel(File("A.FAX"), 1, Access::ReadOnly); },
       55},
  };
  // Channel 1 stays open through the table because the last case needs it taken.
  channels.OpenChannel(File("A.FAX"), 1, Access::ReadOnly);
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
  channels.CloseAllChannels();
  EXPECT_TRUE(channels.empty());
  channels.CloseAllChannels();              // nothing open: nothing happens
  EXPECT_TRUE(dir.Snapshot().size() == 2);  // no open created a file
}

TEST_F(ByteChannelTest, DiskFullClosesTheChannelBeforeRaising) {
  dir.Write("A.FAX", "abc");
  platform.faults = {{Call::WriteAt, 1, ENOSPC}};
  channels.OpenChannel(File("A.FAX"), 1, Access::ReadWrite);
  // The failed write itself closes the channel, so the later end test gets 52, as for a channel
  // never opened.
  EXPECT_EQ(ErrorOf([&] { channels.WriteByte(1, 1, 'x'); }), 61);
  EXPECT_TRUE(channels.empty());
  EXPECT_EQ(ErrorOf([&] { channels.AtEnd(1); }), 52);
}

TEST_F(ByteChannelTest, FailedCloseRaisesAndStillReleasesTheChannel) {
  dir.Write("A.FAX", "abc");
  platform.faults = {{Call::Close, 1, EIO}};
  channels.OpenChannel(File("A.FAX"), 1, Access::ReadOnly);
  // The error is raised only after the table has let go of the channel; a second close would find
  // nothing open.
  EXPECT_EQ(ErrorOf([&] { channels.CloseAllChannels(); }), 57);
  EXPECT_TRUE(channels.empty());
}

TEST_F(ByteChannelTest, ReadFailureSurfacesAtThePositionThatMeetsIt) {
  dir.Write("A.FAX", std::string(100, 'x'));
  platform.faults = {{Call::ReadAt, 1, EIO, false, 40}};
  channels.OpenChannel(File("A.FAX"), 1, Access::ReadOnly);
  // The run comes back short, with the 40 bytes that arrived, and raises nothing. The error waits
  // for a read of position 41, the first byte that is lacking.
  EXPECT_EQ(channels.ReadRun(1, 1, 100).size(), 40u);
  EXPECT_EQ(channels.ReadByte(1, 40), 'x');
  EXPECT_EQ(ErrorOf([&] { channels.ReadByte(1, 41); }), 57);
}

}  // namespace
}  // namespace vestralo::test
