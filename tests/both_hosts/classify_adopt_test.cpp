// Whole runs over fixture files: the verdict block of each file and every file's bytes after,
// and the runs where the host refuses the adoption's write (a read-only file, a file that
// another process holds). On Linux against the Linux binary and under Wine against the exe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/fax_files.h"
#include "support/file_holds.h"
#include "support/program_host.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

const std::string kEnd = EndLines();

std::string Report(const std::string& blocks) { return test::Report(" Checking *.fax", blocks); }

std::string WithZeros(std::size_t size, std::size_t zeros) {
  std::string bytes(size, 'x');
  for (std::size_t i = 0; i < zeros; ++i) bytes[size - 1 - i] = '\0';
  return bytes;
}

TEST(ClassifyAdopt, VerdictsDotsAndBytesAfter) {
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<std::string> lines;
    bool adopted;
  };
  std::string marked = std::string(14, '\0') + "\x02" + std::string(100, '\0');
  std::string dots50(50, '.');
  Case cases[] = {
      {"marked whatever the rest holds",
       marked,
       {" 2-D coded Fax with 2-D-Header, skipped"},
       false},
      {"empty: one sample past the end", "", {"", " Not a 2-D coded Fax"}, false},
      {"498 bytes give 499 samples, no dot",
       std::string(498, 'x'),
       {"", "2-D coded Fax, adopting"},
       true},
      {"499 bytes give 500 samples, one dot",
       std::string(499, 'x'),
       {".", "2-D coded Fax, adopting"},
       true},
      {"500 bytes: one dot, and none for the sample past the end",
       std::string(500, 'x'),
       {".", "2-D coded Fax, adopting"},
       true},
      {"501 bytes: one dot", std::string(501, 'x'), {".", "2-D coded Fax, adopting"}, true},
      {"100 bytes, 49 zeros: 50 of 101 samples",
       WithZeros(100, 49),
       {"", " Not a 2-D coded Fax"},
       false},
      {"100 bytes, 48 zeros", WithZeros(100, 48), {"", "2-D coded Fax, adopting"}, true},
      {"24999 bytes: the 25000th sample is past the end",
       std::string(24999, 'x'),
       {dots50, "2-D coded Fax, adopting"},
       true},
      {"25000 bytes: the sample past the end is the 25001st and counts as a zero",
       WithZeros(25000, 12375),
       {dots50, " Not a 2-D coded Fax"},
       false},
      {"25001 bytes, 12375 zeros: 49.498 percent",
       WithZeros(25001, 12375),
       {dots50, "2-D coded Fax, adopting"},
       true},
      {"25001 bytes, 12376 zeros: 49.502 percent",
       WithZeros(25001, 12376),
       {dots50, " Not a 2-D coded Fax"},
       false},
      {"25002 bytes: the last byte is not sampled",
       WithZeros(25002, 12376),
       {dots50, "2-D coded Fax, adopting"},
       true},
      {"30000 bytes: 25001 samples",
       WithZeros(30000, 17000),
       {dots50, "2-D coded Fax, adopting"},
       true},
      {"zeros beyond the sample do not count",
       WithZeros(60000, 35000),
       {dots50, "2-D coded Fax, adopting"},
       true},
      {"all zeros", std::string(2000, '\0'), {"....", " Not a 2-D coded Fax"}, false},
      {"short file of 2s is not marked",
       std::string(10, '\x02'),
       {"", "2-D coded Fax, adopting"},
       true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("F.FAX", c.bytes);
    ProgramResult result = RunProgram({}, dir.path());
    EXPECT_EQ(result.out, Report(FileBlock("F.FAX", c.lines))) << c.what;
    EXPECT_EQ(result.exit_code, 0) << c.what;
    EXPECT_EQ(dir.Read("F.FAX"), c.adopted ? Adopted(c.bytes) : c.bytes) << c.what;
  }
}

TEST(ClassifyAdopt, Byte13BecomesFourUnlessADigitFromTwoToNine) {
  struct Case {
    char before;
    char after;
  } cases[] = {{'\0', 4}, {1, 4},      {3, 4},     {'1', 4},   {'0', 4},
               {'A', 4},  {'\xFF', 4}, {'2', '2'}, {'7', '7'}, {'9', '9'}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string bytes(64, 'x');
    bytes[12] = c.before;
    dir.Write("F.FAX", bytes);
    RunProgram({}, dir.path());
    std::string expected = Adopted(bytes);
    expected[12] = c.after;  // the table, not the rule, says what byte 13 becomes
    EXPECT_EQ(dir.Read("F.FAX"), expected) << int(c.before);
  }
}

TEST(ClassifyAdopt, ShortFilesGrowToSixteenBytes) {
  for (const std::string& bytes :
       {std::string("\x01\x01"), std::string(13, 'x'), std::string(15, 'x')}) {
    TempDir dir;
    dir.Write("F.FAX", bytes);
    RunProgram({}, dir.path());
    EXPECT_EQ(dir.Read("F.FAX"), Adopted(bytes)) << bytes.size();
  }
}

TEST(ClassifyAdopt, SecondRunFindsTheMarkAndWritesNothing) {
  TempDir dir;
  dir.Write("A.FAX", std::string(600, 'x'));
  dir.Write("B.FAX", std::string(600, '\0'));
  dir.Write("C.FAX", std::string(20, 'y'));
  ProgramResult first = RunProgram({}, dir.path());
  EXPECT_EQ(first.out, Report(FileBlock("A.FAX", {".", "2-D coded Fax, adopting"}) +
                              FileBlock("B.FAX", {".", " Not a 2-D coded Fax"}) +
                              FileBlock("C.FAX", {"", "2-D coded Fax, adopting"})));
  auto after_first = dir.Snapshot();
  struct stat before = {};
  stat((dir / "A.FAX").c_str(), &before);
  ProgramResult second = RunProgram({}, dir.path());
  EXPECT_EQ(second.out, Report(FileBlock("A.FAX", {" 2-D coded Fax with 2-D-Header, skipped"}) +
                               FileBlock("B.FAX", {".", " Not a 2-D coded Fax"}) +
                               FileBlock("C.FAX", {" 2-D coded Fax with 2-D-Header, skipped"})));
  EXPECT_EQ(dir.Snapshot(), after_first);
  struct stat after = {};
  stat((dir / "A.FAX").c_str(), &after);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(ClassifyAdopt, DirectoryPatternWorksOnTheFilesFoundThere) {
  TempDir dir;
  std::filesystem::create_directory(dir / "inbox");
  dir.Write("inbox/new.fax", std::string(40, 'x'));
  dir.Write("NEW.FAX", std::string(40, 'z'));
  ProgramResult result = RunProgram({"/F=INBOX\\*.FAX"}, dir.path());
  EXPECT_EQ(result.out, BannerLines() + Lines({" Checking INBOX\\*.FAX"}) +
                            FileBlock("NEW.FAX", {"", "2-D coded Fax, adopting"}) + kEnd);
  EXPECT_EQ(dir.Read("inbox/new.fax"), Adopted(std::string(40, 'x')));
  EXPECT_EQ(dir.Read("NEW.FAX"), std::string(40, 'z'));
  EXPECT_EQ(dir.Snapshot().size(), 2u);
}

TEST(ClassifyAdopt, SparseFileBeyondTwoGibibytesKeepsItsLength) {
  TempDir dir;
  std::string head(30000, 'x');
  dir.Write("BIG.FAX", head);
  std::filesystem::resize_file(dir / "BIG.FAX", (std::uintmax_t{3} << 30) + 5);
  ProgramResult result = RunProgram({}, dir.path());
  EXPECT_EQ(result.out,
            Report(FileBlock("BIG.FAX", {std::string(50, '.'), "2-D coded Fax, adopting"})));
  EXPECT_EQ(std::filesystem::file_size(dir / "BIG.FAX"), (std::uintmax_t{3} << 30) + 5);
  std::ifstream file(dir / "BIG.FAX", std::ios::binary);
  std::string start(32, '\0');
  file.read(start.data(), 32);
  EXPECT_EQ(start, Adopted(head).substr(0, 32));
}

TEST(ClassifyAdopt, ReadOnlyFileFailsWith75BeforeAnyWriteEvenAsRoot) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  dir.Write("B.FAX", std::string(40, 'x'));
  MakeReadOnly(dir / "A.FAX");
  ProgramResult result = RunProgram({}, dir.path());
  EXPECT_EQ(result.out, ErrorReport(" Checking *.fax", AdoptedBlock("A.FAX"), 75));
  EXPECT_EQ(result.err,
            "vestralo: " + ProgramPath(dir / "A.FAX") + ": Path/File access error (error 75)\n");
  EXPECT_EQ(result.exit_code, 75);
  // No later file is visited.
  EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", std::string(40, 'x')},
                                                                {"B.FAX", std::string(40, 'x')}}));
}

// A hold for reading lets the sample be read but not the header written; a hold for writing
// stops the sampling already.
TEST(ClassifyAdopt, LocksHeldByAnotherProcessFailWith70) {
  std::string marked = std::string(14, 'x') + "\x02";
  struct Case {
    std::string what;
    std::string bytes;
    HoldFor hold;
    HoldWith with;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases = {
      {"a hold for writing stops the sampling",
       marked,
       HoldFor::kWriting,
       HoldWith::kHostsOwnWay,
       {"Error # 70  occured"}},
      {"a hold for reading stops the adoption",
       std::string(40, 'x'),
       HoldFor::kReading,
       HoldWith::kHostsOwnWay,
       {"", "2-D coded Fax, adopting", "Error # 70  occured"}},
  };
  if (!kProgramOnWindows) {  // record locks are the POSIX programs' own
    cases.push_back({"record lock stops the adoption",
                     std::string(40, 'x'),
                     HoldFor::kReading,
                     HoldWith::kRecordLock,
                     {"", "2-D coded Fax, adopting", "Error # 70  occured"}});
  }
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", c.bytes);
    ProgramResult result;
    {
      HeldElsewhere holder(dir / "A.FAX", c.hold, c.with);
      result = RunProgram({}, dir.path());
    }
    std::vector<std::string> lines = {" Checking *.fax", "", " Checking A.FAX"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(result.out, BannerLines() + Lines(lines)) << c.what;
    EXPECT_EQ(result.err, "vestralo: " + ProgramPath(dir / "A.FAX") +
                              ": Permission denied (error 70): locked by another process\n")
        << c.what;
    EXPECT_EQ(result.exit_code, 70) << c.what;
    EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", c.bytes}})) << c.what;
  }
}

}  // namespace
}  // namespace vestralo::test
