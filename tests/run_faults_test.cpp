// Runs in this process over a platform that fails chosen calls: each failure's error line and
// number, and what happened to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/host_platform.h"
#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {
namespace {

std::string Head(const std::string& name) {
  return BannerLines() + Lines({" Checking *.fax", "", " Checking " + name});
}

struct Outcome {
  std::string out;
  int exit_code;
};

Outcome RunIn(FaultPlatform& platform, RunOptions options = {}) {
  int code = RunProgram(platform, "", options);
  return {platform.out, code};
}

TEST(RunFaults, FileVanishedBeforeItsOpenIs53AndNothingIsLeftBehind) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  FaultPlatform platform(dir.path());
  platform.before = [&](Call call, const std::string&) {
    if (call == Call::OpenFile) std::filesystem::remove(dir / "A.FAX");
  };
  Outcome outcome = RunIn(platform);
  EXPECT_EQ(outcome.out, Head("A.FAX") + ErrorLine(53));
  EXPECT_EQ(outcome.exit_code, 53);
  EXPECT_TRUE(dir.Snapshot().empty());
}

TEST(RunFaults, ReadErrorSurfacesWhereTheSamplingMeetsIt) {
  TempDir dir;
  dir.Write("A.FAX", std::string(5000, 'x'));
  FaultPlatform platform(dir.path());
  // The block read stops with EIO after 1200 bytes: two dots, then the error on their line.
  platform.faults = {{Call::ReadAt, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), false, 1200}};
  Outcome outcome = RunIn(platform);
  EXPECT_EQ(outcome.out, Head("A.FAX") + "..Error # 57  occured\r\n");
  EXPECT_EQ(outcome.exit_code, 57);
  EXPECT_EQ(dir.Read("A.FAX"), std::string(5000, 'x'));
}

TEST(RunFaults, FailingCloseAtTheEndOfTheRunTakesTheFatalPath) {
  TempDir dir;
  dir.Write("A.FAX", std::string(5000, 'x'));
  FaultPlatform platform(dir.path());
  // The read fails, so the error report runs with the channel still open; its close at the
  // end of the run fails too.
  platform.faults = {{Call::ReadAt, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), false, 0},
                     {Call::Close, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)}};
  Outcome outcome = RunIn(platform);
  std::string expected =
      Head("A.FAX") +
      "Error # 57  occured\r\n\r\nDevice I/O error in line 0 of module VESTRALO at address ";
  ASSERT_EQ(outcome.out.substr(0, expected.size()), expected);
  std::string place = outcome.out.substr(expected.size());
  EXPECT_EQ(place.size(), 11u);
  EXPECT_EQ(place[4], ':');
  EXPECT_EQ(place.substr(9), "\r\n");
  EXPECT_EQ(outcome.exit_code, 255);
}

TEST(RunFaults, BreakStopsAtTheNextStepButNeverInsideTheHeaderRewrite) {
  struct Case {
    std::string what;
    int open;  // the break arrives as A.FAX is opened for this time
    std::string out;
    std::string a_bytes;  // A.FAX afterwards
    // The file calls logged, with the paths in the directory; the last close is the listed
    // directory's, at the run's end.
    std::vector<std::string> calls;
  };
  const std::string bytes(40, 'x');
  const Case cases[] = {
      {"as the sample is opened: the file call after the open takes it, and nothing is read",
       1,
       Head("A.FAX") + "*Break*",
       bytes,
       {"open-read A.FAX", "close", "close"}},
      {"as the adoption opens the file: all three bytes are still written",
       2,
       Head("A.FAX") + Lines({"", "2-D coded Fax, adopting"}) + "*Break*",
       Adopted(bytes),
       {"open-read A.FAX", "read 1 25001", "close", "open-write A.FAX", "read 1 13", "write 13 4",
        "write 15 2 0", "close", "close"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", bytes);
    dir.Write("B.FAX", bytes);
    FaultPlatform platform(dir.path());
    int opens = 0;
    platform.before = [&](Call call, const std::string& path) {
      if (call == Call::OpenFile && path == dir / "A.FAX" && ++opens == c.open) {
        platform.break_at_next_check = true;
      }
    };
    Outcome outcome = RunIn(platform);
    EXPECT_EQ(outcome.out, c.out) << c.what;
    EXPECT_EQ(outcome.exit_code, 0) << c.what;
    EXPECT_EQ(dir.Read("A.FAX"), c.a_bytes) << c.what;
    EXPECT_EQ(dir.Read("B.FAX"), bytes) << c.what;
    std::vector<std::string> calls;
    const std::string prefix = dir.path() + "/";
    for (std::string entry : platform.log) {
      if (std::size_t at = entry.find(prefix); at != std::string::npos)
        entry.erase(at, prefix.size());
      calls.push_back(entry);
    }
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

TEST(RunFaults, AdoptionWritesThreePositionedBytesInOrderAndNothingElse) {
  TempDir dir;
  std::string bytes(64, 'x');
  bytes[12] = '7';
  dir.Write("A.FAX", bytes);
  dir.Write("B.FAX", std::string(64, 'y'));
  FaultPlatform platform(dir.path());
  RunIn(platform);
  std::vector<std::string> writes;
  for (const std::string& entry : platform.log) {
    if (!entry.starts_with("close")) writes.push_back(entry);
  }
  std::string a = dir / "A.FAX";
  std::string b = dir / "B.FAX";
  // The adoption reads byte 13 alone (the sample was read already), byte 14 is never written,
  // and bytes 15 and 16 go in one write.
  EXPECT_EQ(writes, (std::vector<std::string>{"open-read " + a, "read 1 25001", "open-write " + a,
                                              "read 1 13", "write 15 2 0", "open-read " + b,
                                              "read 1 25001", "open-write " + b, "read 1 13",
                                              "write 13 4", "write 15 2 0"}));
}

}  // namespace
}  // namespace vestralo::test
