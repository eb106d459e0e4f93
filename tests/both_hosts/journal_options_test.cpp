// How --journal and --undo take their file name on the command line, and what the program says
// when one is missing or the two are mixed: nothing is run and no file is touched. On Linux
// against the Linux binary and under Wine against the exe.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/journal_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

TEST(JournalOptions, AFileNameIsTakenFromTheNextWordOrAfterTheEqualsSign) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"--journal"}, "vestralo: option '--journal' needs a file name (see vestralo --help)\n"},
      {{"--journal="}, "vestralo: option '--journal' needs a file name (see vestralo --help)\n"},
      {{"--undo"}, "vestralo: option '--undo' needs a file name (see vestralo --help)\n"},
      {{"/F=*.FAX", "--journal", ""},
       "vestralo: option '--journal' needs a file name (see vestralo --help)\n"},
      {{"--undo=", "-n"}, "vestralo: option '--undo' needs a file name (see vestralo --help)\n"},
      {{"--undo", "j", "/F=*.FAX"},
       "vestralo: --undo takes neither --journal nor a command text (see vestralo --help)\n"},
      {{"--undo=j", "--journal", "k"},
       "vestralo: --undo takes neither --journal nor a command text (see vestralo --help)\n"},
      {{"--journalx=j"}, "vestralo: unknown option '--journalx=j' (see vestralo --help)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    ProgramResult result = RunProgram(c.words, dir.path());
    EXPECT_EQ(result.out, "") << c.words[0];
    EXPECT_EQ(result.err, c.err) << c.words[0];
    EXPECT_EQ(result.exit_code, 2) << c.words[0];
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << c.words[0];
  }
  TempDir dir;
  WriteMixedFaxFiles(dir.path());
  EXPECT_EQ(RunProgram({"--journal=-n", "-n"}, dir.path()).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "-n"));
  EXPECT_EQ(RunProgram({"-h", "--journal", "j"}, dir.path()).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "j"));
}

}  // namespace
}  // namespace vestralo::test
