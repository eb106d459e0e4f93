// Journalled runs of the built program that need Linux to stage: broken off by a signal or
// killed at a chosen moment (ptrace), then undone, every file put back wherever the signal fell.
// The journal and undo runs that both hosts' programs make are in both_hosts/journal_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "support/journal_files.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Files to adopt of many lengths, with marked and not 2-D coded ones among them.
std::map<std::string, Held> WriteManyFaxFiles(const TempDir& dir, std::mt19937& random) {
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.FAX", i);
    std::size_t lengths[] = {2, 13, 15, 40, 600, 3000};
    std::string bytes(lengths[random() % 6], '\0');
    for (char& byte : bytes) byte = static_cast<char>(1 + random() % 255);
    if (random() % 6 == 0) bytes = std::string(14, 'm') + "\x02";
    if (random() % 6 == 0) bytes = std::string(100, '\0');
    WriteWithTime(dir / name, bytes, 1300000000 + i, i * 1000L);
  }
  return HeldFiles(dir.path());
}

std::string LastWholeLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::size_t end = bytes.rfind('\n');
  if (end == std::string::npos) return {};
  std::size_t start = bytes.rfind('\n', end - 1);
  return bytes.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

std::size_t CompleteLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// A break (SIGINT) or a kill (SIGKILL) once the journal holds a chosen number of lines and the
// program has made a chosen number of system calls more: a chosen point of the run's progress,
// at which the test holds the program, whatever the machine's speed; then the undo puts every
// file back, and every time but that of a file whose writes the kill cut off from their line.
TEST(Journal, RunBrokenOffOrKilledAnywhereIsUndoneExactly) {
  std::mt19937 random(12);
  for (int signal : {SIGINT, SIGKILL}) {
    for (int round = 0; round < 40; ++round) {
      std::string what =
          std::string(signal == SIGINT ? "SIGINT" : "SIGKILL") + " round " + std::to_string(round);
      TempDir dir;
      TempDir elsewhere;
      std::map<std::string, Held> before = WriteManyFaxFiles(dir, random);
      std::string journal = elsewhere / "j";
      std::size_t lines = 1 + random() % 30;  // the header is the first
      int calls_more = static_cast<int>(random() % 8);
      LaunchOptions setup;
      setup.traced = true;
      ProgramProcess process({"--journal", journal}, dir.path(), setup);
      bool reached = false;
      process.child().HoldAt([&](const SystemCall& call) {
        reached = !StartsTheEnd(call) && process.CatchesInterrupt() &&
                  CompleteLines(journal) >= lines && calls_more-- == 0;
        return reached || StartsTheEnd(call);
      });
      ASSERT_TRUE(reached) << what << ": the run ended before its journal held " << lines
                           << " lines";
      process.Signal(signal);
      ProgramResult run = process.Wait();
      if (signal == SIGINT) {
        EXPECT_TRUE(run.out.ends_with("*Break*")) << what;
        EXPECT_EQ(run.exit_code, 0) << what;
      } else {
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << what;
      }
      // A kill between a file's writes and the line with the time they gave it costs that
      // file's old time, said, and nothing else.
      std::string last = LastWholeLine(journal);
      std::string cut_off;
      if (signal == SIGKILL && last.starts_with("adopt ")) {
        cut_off = last.substr(last.rfind(dir.path() + "/") + dir.path().size() + 1);
        cut_off = cut_off.substr(0, cut_off.find(' '));
      }
      ProgramResult undo = RunProgram({"--undo", journal}, "/");
      std::map<std::string, Held> after = HeldFiles(dir.path());
      if (undo.exit_code == 1 && !cut_off.empty()) {
        EXPECT_EQ(undo.err, "vestralo: " + (dir / cut_off) +
                                ": restored, time left (the journal holds no time of the run's "
                                "writes)\n")
            << what;
        EXPECT_EQ(after[cut_off].bytes, before[cut_off].bytes) << what;
        after[cut_off] = before[cut_off];
      } else {
        EXPECT_EQ(undo.exit_code, 0) << what << "\n" << undo.err;
      }
      EXPECT_TRUE(after == before) << what;
    }
  }
}

}  // namespace
}  // namespace vestralo::test
