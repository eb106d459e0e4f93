// Ctrl+C at random moments of runs over a directory of many files to adopt: the run ends with
// "*Break*" and exit code 0, and every file is as it was or fully adopted, never in between.
// VESTRALO_LONG_TESTS=1 makes the run count 5000.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "support/fax_files.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

using Clock = std::chrono::steady_clock;

struct FaxFile {
  std::string name;
  std::string bytes;
  std::string adopted;  // its bytes once adopted; the same bytes for a file left alone
};

// Mostly files to adopt, of lengths that need no growth, that grow to 16 bytes, and that take
// every dot; with marked and not 2-D coded files among them.
std::vector<FaxFile> MakeFiles(std::mt19937& random, int count) {
  std::vector<FaxFile> files;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.FAX", i);
    std::size_t lengths[] = {2, 13, 15, 40, 40, 600, 3000, 30000};
    std::string bytes(lengths[random() % 8], '\0');
    for (char& byte : bytes) byte = static_cast<char>(1 + random() % 255);
    bool adopt = true;
    switch (random() % 8) {
      case 0:
        bytes.insert(0, std::string(14, 'm') + "\x02");
        adopt = false;
        break;
      case 1:
        bytes = std::string(bytes.size() + 50, '\0');
        adopt = false;
        break;
      case 2:
        if (bytes.size() > 12) bytes[12] = '7';  // kept as it is
        break;
      default:
        break;
    }
    files.push_back({name, bytes, adopt ? Adopted(bytes) : bytes});
  }
  return files;
}

int RunCount() {
  const char* long_tests = std::getenv("VESTRALO_LONG_TESTS");
  return long_tests != nullptr && std::string(long_tests) == "1" ? 5000 : 300;
}

struct Interrupted {
  ProgramResult result;
  Clock::duration handler_to_end{};
};

// One run over the files written afresh into the new directory `dir` (rewriting the last run's
// files in place would wait for the file system to flush them); a break request `delay` after
// the program catches SIGINT, and a second one soon after when asked.
Interrupted RunOnce(const std::vector<FaxFile>& files, const TempDir& dir,
                    std::optional<Clock::duration> delay, bool twice) {
  for (const FaxFile& file : files) dir.Write(file.name, file.bytes);
  ProgramProcess process({}, dir.path());
  bool caught = process.AwaitInterruptHandler();
  Clock::time_point start = Clock::now();
  if (caught && delay) {
    std::this_thread::sleep_until(start + *delay);
    process.Signal(SIGINT);
    if (twice) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      process.Signal(SIGINT);
    }
  }
  ProgramResult result = process.Wait();
  return {result, Clock::now() - start};
}

TEST(Interruption, BreakAtRandomMomentsNeverSplitsAHeader) {
  std::mt19937 random(20240611);
  const std::vector<FaxFile> files = MakeFiles(random, 200);

  // The whole run, and how long it takes from the moment it can be interrupted.
  std::vector<Clock::duration> lengths;
  Interrupted whole;
  for (int i = 0; i < 3; ++i) {
    TempDir dir;
    whole = RunOnce(files, dir, std::nullopt, false);
    lengths.push_back(whole.handler_to_end);
    for (const FaxFile& file : files) ASSERT_EQ(dir.Read(file.name), file.adopted) << file.name;
  }
  std::sort(lengths.begin(), lengths.end());
  const std::string full = whole.result.out;
  ASSERT_EQ(whole.result.exit_code, 0);
  ASSERT_TRUE(full.ends_with("have fun\r\n"));
  // The breaks fall in the first half of a run: the rest is mostly the process's exit, where
  // no break is taken any more.
  const auto span = std::max<long>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(lengths[1]).count() / 2);
  RecordProperty("break_span_us", static_cast<int>(span));

  const int runs = RunCount();
  int completed = 0;
  for (int run = 0; run < runs; ++run) {
    auto delay = std::chrono::microseconds(random() % span);
    bool twice = random() % 4 == 0;
    std::string what =
        "run " + std::to_string(run) + ", break after " + std::to_string(delay.count()) + " us";
    TempDir dir;
    Interrupted interrupted = RunOnce(files, dir, delay, twice);
    const ProgramResult& result = interrupted.result;
    ASSERT_EQ(result.exit_code, 0) << what;
    ASSERT_EQ(result.err, "") << what;
    // The report is the whole one, or a start of it that "*Break*" follows.
    const std::string kBreak = "*Break*";
    bool broken = result.out.ends_with(kBreak);
    if (broken) {
      ASSERT_TRUE(full.starts_with(result.out.substr(0, result.out.size() - kBreak.size())))
          << what << "\n"
          << result.out;
    } else {
      ASSERT_EQ(result.out, full) << what;
      ++completed;
    }
    // Files before the last one named are done with; files after it were never touched.
    std::string last_name;
    if (std::size_t last = result.out.rfind(" Checking F"); broken && last != std::string::npos) {
      last_name = result.out.substr(last + 10, files[0].name.size());
    }
    bool passed = broken && last_name.empty();
    for (const FaxFile& file : files) {
      std::string now = dir.Read(file.name);
      if (file.name == last_name) {
        passed = true;
        EXPECT_TRUE(now == file.bytes || now == file.adopted) << what << ": " << file.name;
      } else {
        EXPECT_EQ(now, passed ? file.bytes : file.adopted) << what << ": " << file.name;
      }
    }
    ASSERT_EQ(dir.Snapshot().size(), files.size()) << what;
  }
  RecordProperty("runs", runs);
  RecordProperty("completed_before_the_break", completed);
  EXPECT_LT(completed, runs / 4) << "too few runs were interrupted to show anything";
}

}  // namespace
}  // namespace vestralo::test
