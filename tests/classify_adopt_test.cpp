// Whole runs where the host refuses the adoption's write: a file without write permission, even
// for root, and a file locked by another process. The runs that both hosts' programs make are in
// both_hosts/classify_adopt_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/fax_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Each test puts small .FAX files in a temporary directory, makes one of them refuse the write,
// runs the program there, and compares its report, exit code and the files' bytes afterwards. The
// second test runs a table of cases, each with its own file content, kind of lock and final report
// lines.
TEST(ClassifyAdopt, ReadOnlyFileFailsWith75BeforeAnyWriteEvenAsRoot) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  dir.Write("B.FAX", std::string(40, 'x'));
  chmod((dir / "A.FAX").c_str(), 0444);
  ProgramResult result = RunProgram({}, dir.path());
  EXPECT_EQ(result.out, ErrorReport(" Checking *.fax", AdoptedBlock("A.FAX"), 75));
  EXPECT_EQ(result.exit_code, 75);
  EXPECT_EQ(dir.Read("A.FAX"), std::string(40, 'x'));
  EXPECT_EQ(dir.Read("B.FAX"), std::string(40, 'x'));  // no later file is visited
}

TEST(ClassifyAdopt, LocksHeldByAnotherProcessFailWith70) {
  // 15 bytes, with the value 2 at offset 14; the 40-byte files have 'x' there and get the adopting
  // lines.
  std::string marked = std::string(14, 'x') + "\x02";
  struct Case {
    std::string what;
    std::string bytes;
    std::function<void(int)> lock;
    std::vector<std::string> lines;
  } cases[] = {
      {"exclusive flock stops the sampling",
       marked,
       [](int fd) { flock(fd, LOCK_EX); },
       {"Error # 70  occured"}},
      {"shared flock stops the adoption",
       std::string(40, 'x'),
       [](int fd) { flock(fd, LOCK_SH); },
       {"", "2-D coded Fax, adopting", "Error # 70  occured"}},
      {"record lock stops the adoption",
       std::string(40, 'x'),
       [](int fd) {
         // Zeroed l_start and l_len, with SEEK_SET, make the lock cover the whole file. A read
         // lock suffices to block a writer, and the read-only descriptor permits no other kind.
         struct flock record = {};
         record.l_type = F_RDLCK;
         record.l_whence = SEEK_SET;
         fcntl(fd, F_SETLK, &record);
       },
       {"", "2-D coded Fax, adopting", "Error # 70  occured"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", c.bytes);
    int fd = open((dir / "A.FAX").c_str(), O_RDONLY);
    c.lock(fd);
    ProgramResult result = RunProgram({}, dir.path());
    // Closing drops either kind of lock, so it must wait until the program has ended.
    close(fd);
    std::vector<std::string> lines = {" Checking *.fax", "", " Checking A.FAX"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(result.out, BannerLines() + Lines(lines)) << c.what;
    EXPECT_EQ(result.exit_code, 70) << c.what;
    EXPECT_EQ(dir.Read("A.FAX"), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace vestralo::test
