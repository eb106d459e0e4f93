// Directories laid out to mislead or overload the program: names with odd bytes and a directory
// of very many files. On Linux against the Linux binary and under Wine against the exe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/fax_files.h"
#include "support/hostile_dirs_fixture.h"
#include "support/program_host.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Bytes from 80h up are name bytes like letters (and are not raised); a control byte makes a
// name invalid. Names come in ascending byte order and are reported as their bytes.
TEST(HostileDirs, NamesWithHighBytesAreListedAndNamesWithControlBytesAreNot) {
  struct Name {
    std::string host;
    std::string listed;  // empty: never listed
  };
  std::vector<Name> names = {
      {"CAF\xC3\x89.FAX", "CAF\xC3\x89.FAX"},
      {"caf\xC3\xA9.fax", "CAF\xC3\xA9.FAX"},
      {"\xE5NAME.FAX", "\xE5NAME.FAX"},
      {"\xE9T\xE9.FAX", "\xE9T\xE9.FAX"},
      {"\xFF.\xFF\xFE", "\xFF.\xFF\xFE"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96.FAX", ""},  // ten name bytes
      {"A\tB.FAX", ""},
      {"A\nB.FAX", ""},
      {"A\rB.FAX", ""},
      {"\x1B"
       "C.FAX",
       ""},
      {"B.F\x1F", ""},
  };
  // Windows finds a name with characters beyond ASCII under the short name that its volume
  // makes for it (the Wine runs show that), never under its own bytes.
  if (kProgramOnWindows) {
    std::erase_if(names, [](const Name& name) {
      return std::ranges::any_of(name.host, [](char byte) { return (byte & 0x80) != 0; });
    });
  }
  TempDir dir;
  std::vector<std::string> listed;
  for (const Name& name : names) {
    dir.Write(name.host, kToAdopt);
    if (!name.listed.empty()) listed.push_back(name.listed);
  }
  std::sort(listed.begin(), listed.end());
  std::string blocks;
  for (const std::string& name : listed) blocks += AdoptedBlock(name);
  ProgramResult result = RunProgram({"/F=*.*"}, dir.path());
  EXPECT_EQ(result.out, Report(" Checking *.*", blocks));
  EXPECT_EQ(result.exit_code, 0);
  for (const Name& name : names) {
    EXPECT_EQ(dir.Read(name.host), name.listed.empty() ? kToAdopt : Adopted(kToAdopt)) << name.host;
  }
}

// Empty files in shuffled order and mixed case; returns the report's blocks for them.
std::string MakeEmptyFiles(const TempDir& dir, int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(count));
  for (int i : order) {
    char name[16];
    std::snprintf(name, sizeof name, i % 3 == 0 ? "f%05d.fax" : "F%05d.FAX", i);
    close(open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
  }
  std::string blocks;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.FAX", i);
    blocks += Lines({"", std::string(" Checking ") + name, "", " Not a 2-D coded Fax"});
  }
  return blocks;
}

// The report of a directory of very many files, in order, from memory that holds little more
// than the names: the peak resident set of a run over ten times the files grows by less than
// 1 KiB a file.
TEST(HostileDirs, HugeDirectoryIsListedInOrderWithLittleMemoryPerFile) {
  const int count = 100000;
  TempDir small_dir;
  TempDir big_dir;
  MakeEmptyFiles(small_dir, count / 10);
  std::string blocks = MakeEmptyFiles(big_dir, count);
  // Freed blocks that the address sanitizer holds back from reuse would count as the
  // program's own memory.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  LaunchOptions setup;
  setup.environment = {"ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
                       ":quarantine_size_mb=0"};
  ProgramProcess small({}, small_dir.path(), setup);
  ProgramResult small_result = small.Wait();
  ProgramProcess big({}, big_dir.path(), setup);
  ProgramResult result = big.Wait();
  EXPECT_EQ(small_result.exit_code, 0);
  EXPECT_EQ(result.out, Report(" Checking *.fax", blocks));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  long growth = (big.peak_rss_kib() - small.peak_rss_kib()) * 1024 / (count - count / 10);
  RecordProperty("peak_rss_kib_small", static_cast<int>(small.peak_rss_kib()));
  RecordProperty("peak_rss_kib_big", static_cast<int>(big.peak_rss_kib()));
  EXPECT_LT(growth, 1024) << small.peak_rss_kib() << " KiB for " << count / 10 << " files, "
                          << big.peak_rss_kib() << " KiB for " << count;
}

}  // namespace
}  // namespace vestralo::test
