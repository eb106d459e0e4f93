// Read-ahead seen from outside: a cold run (every read said to have waited for the device)
// reports, opens, locks, writes and breaks exactly as a warm one, and its advice reaches every
// later file that the search found once, before that file's turn, and nothing else.
#include "files/read_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

constexpr int kFiles = 80;  // well past the depth of the read-ahead

std::string Name(int i) {
  std::string digits = std::to_string(i);
  return "F" + std::string(3 - digits.size(), '0') + digits + ".FAX";
}

// Marked, not 2-D coded and to adopt, in turn; and entries that are no file to find.
void MakeDirectory(const TempDir& dir) {
  for (int i = 0; i < kFiles; ++i) {
    switch (i % 3) {
      case 0:
        dir.Write(Name(i), std::string(14, 'm') + "\x02" + std::string(30, 'm'));
        break;
      case 1:
        dir.Write(Name(i), std::string(600, '\0'));
        break;
      default:
        dir.Write(Name(i), std::string(40, 'x'));
    }
  }
  dir.Write("NOTFAX.TXT", std::string(40, 'x'));
  dir.Write("LONGNAME123.FAX", std::string(40, 'x'));
  std::filesystem::create_directory(dir / "SUB.FAX");
  std::filesystem::create_symlink(dir / Name(2), dir / "LINK.FAX");
  mkfifo((dir / "PIPE.FAX").c_str(), 0644);
}

struct Case {
  std::string what;
  std::string tail;
  RunOptions options;
  int break_at_open = 0;  // the open before which a break is asked for; 0 for none
};

struct Record {
  std::string out;
  int code = 0;
  std::map<std::string, std::string> files;
  std::vector<std::string> calls;  // every file call but the advice, paths relative
  std::vector<std::string> log;    // the whole log, paths relative
};

Record RunOver(const Case& c, bool cached, std::size_t spare_handles = 1000) {
  TempDir dir;
  MakeDirectory(dir);
  FaultPlatform platform(dir.path());
  platform.cached = cached;
  platform.spare_handles = spare_handles;
  int opens = 0;
  platform.before = [&](Call call, const std::string&) {
    if (call == Call::OpenFile && ++opens == c.break_at_open) platform.break_at_next_check = true;
  };
  Record record;
  record.code = RunProgram(platform, c.tail, c.options);
  record.out = platform.out;
  record.files = dir.Snapshot();
  for (std::string entry : platform.log) {
    if (std::size_t at = entry.find(dir.path() + "/"); at != std::string::npos) {
      entry.erase(at, dir.path().size() + 1);
    }
    if (!entry.starts_with("advise ")) record.calls.push_back(entry);
    record.log.push_back(entry);
  }
  return record;
}

// Advice may change when a file's bytes arrive, never what the run does: so the cold run must
// match the warm one call for call, not only in its report.
TEST(ReadAhead, ColdRunDoesWhatAWarmOneDoesAndAdvisesEachLaterFileOnceBeforeItsTurn) {
  const Case cases[] = {
      {"plain run", "", {}},
      {"age limit", "/D=1", {}},
      {"dry run", "", {.dry_run = true, .verify = false, .journal = {}}},
      {"verify", "", {.dry_run = false, .verify = true, .journal = {}}},
      {"break at a sampling open", "", {}, 20},
      {"break at an adoption open", "", {}, 6},
  };
  std::set<std::string> found;
  for (int i = 0; i < kFiles; ++i) found.insert(Name(i));
  for (const Case& c : cases) {
    Record warm = RunOver(c, true);
    Record cold = RunOver(c, false);
    EXPECT_EQ(cold.out, warm.out) << c.what;
    EXPECT_EQ(cold.code, warm.code) << c.what;
    EXPECT_EQ(cold.files, warm.files) << c.what;
    EXPECT_EQ(cold.calls, warm.calls) << c.what;  // the same opens, reads, writes, in order
    EXPECT_EQ(warm.calls.size(), warm.log.size()) << c.what << ": a warm run advised";

    std::map<std::string, int> advised;
    for (std::size_t at = 0; at < cold.log.size(); ++at) {
      const std::string& entry = cold.log[at];
      if (!entry.starts_with("advise ")) continue;
      std::string name = entry.substr(7);
      EXPECT_TRUE(found.contains(name)) << c.what << ": advised " << name;
      EXPECT_EQ(++advised[name], 1) << c.what << ": advised again " << name;
      // Nothing of the file was opened before: the advice comes ahead of its turn.
      auto first_open = std::find_if(cold.log.begin(), cold.log.end(), [&](const auto& call) {
        return call == "open-read " + name || call == "open-write " + name;
      });
      EXPECT_GT(first_open - cold.log.begin(), static_cast<std::ptrdiff_t>(at))
          << c.what << ": " << name;
    }
    if (c.break_at_open == 0) {
      // The first file's read showed the wait; every later one was advised.
      EXPECT_EQ(advised.size(), found.size() - 1) << c.what;
      EXPECT_FALSE(advised.contains(Name(0))) << c.what;
    }
  }
}

// The helper's handle must never be the one that makes an open of the run fail: a process with
// few handles to spare reads a cold directory as a warm one, advising nothing.
TEST(ReadAhead, NothingIsAdvisedWithFewHandlesToSpare) {
  const Case plain = {"plain run", "", {}};
  Record warm = RunOver(plain, true);
  for (std::size_t spare : {std::size_t{0}, ReadAhead::kSpareHandles - 1}) {
    Record cold = RunOver(plain, false, spare);
    EXPECT_EQ(cold.out, warm.out) << spare;
    EXPECT_EQ(cold.files, warm.files) << spare;
    EXPECT_EQ(cold.log, warm.log) << spare << ": advised";
  }
  Record cold = RunOver(plain, false, ReadAhead::kSpareHandles);
  EXPECT_NE(cold.log, warm.log) << "nothing advised with handles to spare";
}

}  // namespace
}  // namespace vestralo::test
