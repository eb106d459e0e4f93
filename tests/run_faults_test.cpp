// Runs in this process over a platform that fails chosen calls: each failure's error line and
// number, and what happened to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/program_run.h"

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
    if (call == Call::Open) std::filesystem::remove(dir / "A.FAX");
  };
  Outcome outcome = RunIn(platform);
  EXPECT_EQ(outcome.out, Head("A.FAX") + Lines({"Error # 53  occured"}));
  EXPECT_EQ(outcome.exit_code, 53);
  EXPECT_TRUE(dir.Snapshot().empty());
}

TEST(RunFaults, ReadErrorSurfacesWhereTheSamplingMeetsIt) {
  TempDir dir;
  dir.Write("A.FAX", std::string(5000, 'x'));
  FaultPlatform platform(dir.path());
  // The block read stops with EIO after 1200 bytes: two dots, then the error on their line.
  platform.faults = {{Call::ReadAt, 1, EIO, false, 1200}};
  Outcome outcome = RunIn(platform);
  EXPECT_EQ(outcome.out, Head("A.FAX") + "..Error # 57  occured\r\n");
  EXPECT_EQ(outcome.exit_code, 57);
  EXPECT_EQ(dir.Read("A.FAX"), std::string(5000, 'x'));
}

TEST(RunFaults, ErrorsOfTheFileCallsAndTheirNumbers) {
  struct Case {
    std::string what;
    Fault fault;
    std::string tail;  // what follows the " Checking" line
    int code;
    std::string bytes_after;
  };
  std::string plain(40, 'x');
  std::string adopted = plain;
  adopted[12] = 4;
  adopted[14] = 2;
  adopted[15] = 0;
  std::string first_write = plain;
  first_write[12] = 4;
  std::string adopting = Lines({"", "2-D coded Fax, adopting"});
  Case cases[] = {
      {"sampling open, no medium",
       {Call::Open, 1, ENOMEDIUM},
       Lines({"Error # 71  occured"}),
       71,
       plain},
      {"sampling open, wrong medium",
       {Call::Open, 1, EMEDIUMTYPE},
       Lines({"Error # 72  occured"}),
       72,
       plain},
      {"sampling open, no handle left",
       {Call::Open, 1, EMFILE},
       Lines({"Error # 67  occured"}),
       67,
       plain},
      {"sampling open, I/O error", {Call::Open, 1, EIO}, Lines({"Error # 57  occured"}), 57, plain},
      {"sampling open, permission",
       {Call::Open, 1, EACCES},
       Lines({"Error # 75  occured"}),
       75,
       plain},
      {"sampling open, unknown unit",
       {Call::Open, 1, ENXIO},
       Lines({"Error # 68  occured"}),
       68,
       plain},
      {"adoption open, read-only file system",
       {Call::Open, 2, EROFS},
       adopting + Lines({"Error # 70  occured"}),
       70,
       plain},
      {"adoption open, lock",
       {Call::Open, 2, EWOULDBLOCK},
       adopting + Lines({"Error # 70  occured"}),
       70,
       plain},
      {"first write, disk full",
       {Call::WriteAt, 1, ENOSPC},
       adopting + Lines({"Error # 61  occured"}),
       61,
       plain},
      {"second write, quota",
       {Call::WriteAt, 2, EDQUOT},
       adopting + Lines({"Error # 61  occured"}),
       61,
       first_write},
      {"second write, I/O error",
       {Call::WriteAt, 2, EIO},
       adopting + Lines({"Error # 57  occured"}),
       57,
       first_write},
      {"sampling close fails", {Call::Close, 1, EIO}, Lines({"Error # 57  occured"}), 57, plain},
      {"adoption close fails",
       {Call::Close, 2, EBADF},
       adopting + Lines({"Error # 75  occured"}),
       75,
       adopted},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", plain);
    FaultPlatform platform(dir.path());
    platform.faults = {c.fault};
    Outcome outcome = RunIn(platform);
    EXPECT_EQ(outcome.out, Head("A.FAX") + c.tail) << c.what;
    EXPECT_EQ(outcome.exit_code, c.code) << c.what;
    EXPECT_EQ(dir.Read("A.FAX"), c.bytes_after) << c.what;
    EXPECT_EQ(dir.Snapshot().size(), 1u) << c.what;
  }
}

TEST(RunFaults, ListingFailures) {
  struct Case {
    int error;
    std::string tail;
    int code;
  } cases[] = {{EACCES, Lines({"", "have fun"}), 0},
               {ENOENT, Lines({"", "have fun"}), 0},
               {EIO, Lines({"Error # 57  occured"}), 57},
               {EMFILE, Lines({"Error # 67  occured"}), 67}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", std::string(40, 'x'));
    FaultPlatform platform(dir.path());
    platform.faults = {{Call::ListDirectory, 1, c.error, true}};
    Outcome outcome = RunIn(platform);
    EXPECT_EQ(outcome.out, BannerLines() + Lines({" Checking *.fax"}) + c.tail) << c.error;
    EXPECT_EQ(outcome.exit_code, c.code);
  }
}

TEST(RunFaults, FailingCloseAtTheEndOfTheRunTakesTheFatalPath) {
  TempDir dir;
  dir.Write("A.FAX", std::string(5000, 'x'));
  FaultPlatform platform(dir.path());
  // The read fails, so the error report runs with the channel still open; its close at the
  // end of the run fails too.
  platform.faults = {{Call::ReadAt, 1, EIO, false, 0}, {Call::Close, 1, EIO}};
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
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  dir.Write("B.FAX", std::string(40, 'x'));
  FaultPlatform platform(dir.path());
  // The break arrives as the adoption opens A.FAX: all three bytes are still written.
  platform.before = [&](Call call, const std::string& path) {
    if (call == Call::Open && path.ends_with("A.FAX") &&
        std::count(platform.log.begin(), platform.log.end(), "open-write " + path) == 1) {
      platform.break_at_next_check = true;
    }
  };
  Outcome outcome = RunIn(platform);
  EXPECT_EQ(outcome.out, Head("A.FAX") + Lines({"", "2-D coded Fax, adopting"}) + "*Break*");
  EXPECT_EQ(outcome.exit_code, 0);
  std::string adopted(40, 'x');
  adopted[12] = 4;
  adopted[14] = 2;
  adopted[15] = 0;
  EXPECT_EQ(dir.Read("A.FAX"), adopted);
  EXPECT_EQ(dir.Read("B.FAX"), std::string(40, 'x'));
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
