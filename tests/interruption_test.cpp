// Ctrl+C at random moments of runs over a directory of many files to adopt: the run ends with
// "*Break*" and exit code 0, and every file is as it was or fully adopted, never in between.
// The moments are system calls of the program, which the test holds it at, so where the break
// falls does not depend on the machine's speed or load.
// The runs are split into shards that ctest runs side by side; VESTRALO_LONG_TESTS=1 makes the
// run count 5000 in all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>

#include "support/fax_files.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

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

constexpr int kShards = 10;

// The runs of one shard: the shards together make the whole count.
int ShardRunCount() {
  const char* long_tests = std::getenv("VESTRALO_LONG_TESTS");
  return (long_tests != nullptr && std::string(long_tests) == "1" ? 5000 : 300) / kShards;
}

// Whether the system call writes the report's last line to standard output.
bool WritesTheLastLine(pid_t pid, const SystemCall& call) {
  const std::string kLast = "have fun\r\n";
  if (call.number != SYS_write || call.arguments[0] != 1 || call.arguments[2] < kLast.size()) {
    return false;
  }
  std::ifstream memory("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  memory.seekg(static_cast<std::streamoff>(call.arguments[1] + call.arguments[2] - kLast.size()));
  std::string tail(kLast.size(), '\0');
  memory.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  return tail == kLast;
}

// The moments of a run at which a break can be asked for, counted in the program's system calls
// from its start: from the first one at which it catches SIGINT to the one that writes the
// report's last line. They are the same on a fast machine and a slow one.
struct Moments {
  int first = -1;
  int last = -1;
};

Moments CountMoments(const std::vector<FaxFile>& files, const TempDir& dir) {
  for (const FaxFile& file : files) dir.Write(file.name, file.bytes);
  LaunchOptions setup;
  setup.traced = true;
  ProgramProcess process({}, dir.path(), setup);
  Moments moments;
  int index = 0;
  process.child().HoldAt([&](const SystemCall& call) {
    if (moments.first < 0 && process.CatchesInterrupt()) moments.first = index;
    if (moments.first >= 0 && WritesTheLastLine(process.child().pid(), call)) moments.last = index;
    ++index;
    return moments.last >= 0 || StartsTheEnd(call);
  });
  process.Wait();
  return moments;
}

// One run over the files written afresh into the new directory `dir` (rewriting the last run's
// files in place would wait for the file system to flush them); a break request as the program
// enters its system call `moment`, once it catches SIGINT, and a second one `again` system
// calls later when asked.
ProgramResult RunOnce(const std::vector<FaxFile>& files, const TempDir& dir, int moment,
                      std::optional<int> again) {
  for (const FaxFile& file : files) dir.Write(file.name, file.bytes);
  LaunchOptions setup;
  setup.traced = true;
  ProgramProcess process({}, dir.path(), setup);
  int index = 0;
  if (process.child().HoldAt([&](const SystemCall& call) {
        return (index++ >= moment && process.CatchesInterrupt()) || StartsTheEnd(call);
      })) {
    process.Signal(SIGINT);
    int left = again.value_or(0);
    if (again && process.child().HoldAt(
                     [&](const SystemCall& call) { return left-- == 0 || StartsTheEnd(call); })) {
      process.Signal(SIGINT);
    }
  }
  return process.Wait();
}

class Interruption : public testing::TestWithParam<int> {};

// Every shard works on the same files, and draws its own moments.
TEST_P(Interruption, BreakAtRandomMomentsNeverSplitsAHeader) {
  std::mt19937 files_random(20240611);
  const std::vector<FaxFile> files = MakeFiles(files_random, 200);
  std::mt19937 random(20240611 + static_cast<unsigned>(GetParam()));

  // The whole run.
  std::string full;
  {
    TempDir dir;
    for (const FaxFile& file : files) dir.Write(file.name, file.bytes);
    ProgramResult whole = RunProgram({}, dir.path());
    ASSERT_EQ(whole.exit_code, 0);
    ASSERT_TRUE(whole.out.ends_with("have fun\r\n"));
    for (const FaxFile& file : files) ASSERT_EQ(dir.Read(file.name), file.adopted) << file.name;
    full = whole.out;
  }
  Moments moments;
  {
    TempDir dir;
    moments = CountMoments(files, dir);
    ASSERT_GE(moments.first, 0);
    ASSERT_GT(moments.last, moments.first);
  }
  RecordProperty("break_moments", moments.last - moments.first);

  const int runs = ShardRunCount();
  int completed = 0;
  for (int run = 0; run < runs; ++run) {
    int moment = moments.first + static_cast<int>(random() % (moments.last - moments.first));
    std::optional<int> again;
    if (random() % 4 == 0) again = static_cast<int>(random() % 20);
    std::string what =
        "run " + std::to_string(run) + ", break at system call " + std::to_string(moment);
    TempDir dir;
    ProgramResult result = RunOnce(files, dir, moment, again);
    ASSERT_EQ(result.err, "") << what;
    ASSERT_EQ(result.exit_code, 0) << what;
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

INSTANTIATE_TEST_SUITE_P(Shards, Interruption, testing::Range(0, kShards));

}  // namespace
}  // namespace vestralo::test
