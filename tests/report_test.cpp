// The report of whole runs over directories: what is listed, in which order, and how each
// command text ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/program_launch.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// Runs the program in temporary directories and compares its whole output and exit code with text
// built by the shared report helpers, so one line too many fails a test. Files with kMarked bytes
// are reported and left alone, while 40 'x' bytes get adopted, so such a file shows by its bytes
// whether a run reached it. The last three tests give the program an unusable standard output and
// judge by the files and the exit code.
const std::string kEnd = EndLines();

// A marked file: byte 15 holds 2, so its block is one line and nothing is written.
const std::string kMarked = std::string(14, 'x') + "\x02" + "rest";

// The host names differ in case, yet all three match the default pattern and are printed in
// capitals.
TEST(Report, NoArgumentsWalksTheFaxFilesInNameOrder) {
  TempDir dir;
  dir.Write("b.fax", kMarked);
  dir.Write("A.FAX", kMarked);
  dir.Write("c.Fax", kMarked);
  dir.Write("other.txt", kMarked);
  auto before = dir.Snapshot();
  ProgramResult result = RunProgram({}, dir.path());
  EXPECT_EQ(result.out, BannerLines() + Lines({" Checking *.fax"}) + MarkedBlock("A.FAX") +
                            MarkedBlock("B.FAX") + MarkedBlock("C.FAX") + kEnd);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Snapshot(), before);
}

TEST(Report, HelpFormsWinOverEverythingAndTouchNothing) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  auto before = dir.Snapshot();
  // Help is recognised inside a word (X/HY), after a file pattern and after an option. An ordinary
  // run would adopt A.FAX, so equal snapshots show that no file was processed.
  for (std::vector<std::string> words : {std::vector<std::string>{"/h"},
                                         {"/H"},
                                         {"/?"},
                                         {"/HELP"},
                                         {"X/HY"},
                                         {"/F=A.FAX", "/h"},
                                         {"-n", "/h"}}) {
    ProgramResult result = RunProgram(words, dir.path());
    EXPECT_EQ(result.out, HelpReport()) << words[0];
    EXPECT_EQ(result.exit_code, 0);
  }
  EXPECT_EQ(dir.Snapshot(), before);
}

// The directory is empty, so only the summary varies. A given pattern is raised to capitals while
// the default stays in lower case, and of a repeated switch the first counts: 1.5X wins over 9.
TEST(Report, SummaryLineForms) {
  TempDir dir;
  struct Case {
    std::vector<std::string> words;
    std::string summary;
  } cases[] = {
      {{"/f=a.fax"}, " Checking A.FAX"},
      {{"/F=A.FAX", "/D=3"}, " Checking all A.FAX since 3 days"},
      {{"/D="}, " Checking all *.fax since  days"},
      {{"/D=0"}, " Checking all *.fax since 0 days"},
      {{"/D=-2"}, " Checking all *.fax since -2 days"},
      {{"/D=1.5X", "/D=9"}, " Checking all *.fax since 1.5X days"},
      {{"/F=NONE.FAX", "/F=OTHER.FAX"}, " Checking NONE.FAX"},
      {{"  /f=q.fax"}, " Checking Q.FAX"},
  };
  for (const Case& c : cases) {
    ProgramResult result = RunProgram(c.words, dir.path());
    EXPECT_EQ(result.out, BannerLines() + Lines({c.summary}) + kEnd) << c.summary;
    EXPECT_EQ(result.exit_code, 0);
  }
}

TEST(Report, EmptyPatternSearchesEveryOrdinaryFile) {
  TempDir dir;
  dir.Write("README", kMarked);
  dir.Write("X.TXT", kMarked);
  // The second form is a single word: the blank ends the pattern, which leaves it empty and puts
  // two blanks after "all", and x is raised to X. Such a day text holds neither file back.
  for (std::vector<std::string> words : {std::vector<std::string>{"/F="}, {"/F= /D=x"}}) {
    ProgramResult result = RunProgram(words, dir.path());
    std::string summary = words[0] == "/F=" ? " Checking " : " Checking all  since X days";
    EXPECT_EQ(result.out, BannerLines() + Lines({summary}) + MarkedBlock("README") +
                              MarkedBlock("X.TXT") + kEnd);
  }
}

TEST(Report, PatternWithSwitchGluedOnEndsWithError64) {
  TempDir dir;
  dir.Write("A.FAX", kMarked);
  // The pattern runs on to the end of the word and so takes in /D=1, while the day count is read
  // from the same text. The run stops at the error, hence no kEnd.
  ProgramResult result = RunProgram({"/F=A.FAX/D=1"}, dir.path());
  EXPECT_EQ(result.out,
            BannerLines() + Lines({" Checking all A.FAX/D=1 since 1 days", "Error # 64  occured"}));
  EXPECT_EQ(result.exit_code, 64);
}

TEST(Report, BadPatternsAndDrives) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  auto before = dir.Snapshot();
  // Malformed names give 64, such as two dots or ten letters before the dot. D:*.FAX has a
  // well-formed name and still gives 68, so a drive has its own error number.
  struct Case {
    std::string pattern;
    int error;
  } cases[] = {{"A+B.FAX", 64},     {"A.B.C", 64},   {"ABCDEFGHIJ.FAX", 64},
               {"..\\..\\...", 64}, {"\tQ.FAX", 64}, {"D:*.FAX", 68},
               {"@:X", 68}};
  for (const Case& c : cases) {
    ProgramResult result = RunProgram({"/F=" + c.pattern}, dir.path());
    EXPECT_EQ(result.out,
              BannerLines() + Lines({" Checking " + c.pattern,
                                     "Error # " + std::to_string(c.error) + "  occured"}))
        << c.pattern;
    EXPECT_EQ(result.exit_code, c.error);
  }
  EXPECT_EQ(dir.Snapshot(), before);
}

TEST(Report, NoMatchAndMissingDirectoryEndNormally) {
  TempDir dir;
  // A directory that does not exist counts as one without matches: no error line, and the usual
  // ending with exit code 0.
  for (std::string pattern : {"*.XYZ", "NOWHERE\\*.FAX", "C:\\NO\\SUCH\\DIR\\*.*"}) {
    ProgramResult result = RunProgram({"/F=" + pattern}, dir.path());
    EXPECT_EQ(result.out, BannerLines() + Lines({" Checking " + pattern}) + kEnd);
    EXPECT_EQ(result.exit_code, 0);
  }
}

TEST(Report, OnlyRegularFilesWithShortNamesAreListed) {
  TempDir dir;
  TempDir elsewhere;
  // These bytes would be adopted if LINK.FAX were followed, so the later snapshot of this
  // directory shows that it was not.
  elsewhere.Write("TARGET.FAX", std::string(40, 'x'));
  dir.Write("GOOD.FAX", kMarked);
  dir.Write(".HIDDEN.FAX", kMarked);
  dir.Write("LONGNAME123.FAX", kMarked);
  dir.Write("TOOLONGEXT.FAXX", kMarked);
  dir.Write("A B.FAX", kMarked);
  dir.Write("A+B.FAX", kMarked);
  dir.Write(std::string("CTL\x01.FAX"), kMarked);
  std::filesystem::create_directory(dir / "SUB.FAX");
  std::filesystem::create_symlink(elsewhere / "TARGET.FAX", dir / "LINK.FAX");
  ASSERT_EQ(mkfifo((dir / "PIPE.FAX").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string sock_path = dir / "SOCK.FAX";
  // sun_path is a short fixed array. With a longer temporary path the socket is left out and the
  // other kinds are still tested; the strict comparison keeps a zero byte at the end.
  if (sock_path.size() < sizeof address.sun_path) {
    std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  auto before = elsewhere.Snapshot();
  ProgramResult result = RunProgram({"/F=*.*"}, dir.path());
  close(sock);
  EXPECT_EQ(result.out, BannerLines() + Lines({" Checking *.*"}) + MarkedBlock("GOOD.FAX") + kEnd);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(elsewhere.Snapshot(), before);
}

TEST(Report, NamesThatRaiseAlikeAreListedOnceByTheFirstHostName) {
  TempDir dir;
  // "X.FAX" sorts before "x.fax": it stands for the name, and being a directory hides it.
  std::filesystem::create_directory(dir / "X.FAX");
  dir.Write("x.fax", kMarked);
  dir.Write("y.fax", kMarked);
  dir.Write("Y.fax", std::string(40, 'x'));
  auto before = dir.Snapshot();
  ProgramResult result = RunProgram({}, dir.path());
  // "Y.fax" sorts before "y.fax", so the 40-byte file is the one found and adopted.
  EXPECT_EQ(result.out,
            BannerLines() +
                Lines({" Checking *.fax", "", " Checking Y.FAX", "", "2-D coded Fax, adopting"}) +
                kEnd);
  EXPECT_EQ(dir.Read("y.fax"), kMarked);
  EXPECT_NE(dir.Read("Y.fax"), before["Y.fax"]);
}

TEST(Report, HostOptionErrorsComeBeforeAnything) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  auto before = dir.Snapshot();
  for (std::vector<std::string> words :
       {std::vector<std::string>{"-x"}, {"-h", "-x"}, {"--dry-run", "--bogus", "/F=*.*"}, {"-"}}) {
    ProgramResult result = RunProgram(words, dir.path());
    EXPECT_EQ(result.out, "");
    // Picks the first unknown option: -h is known, so "-h", "-x" gives -x, and of --dry-run,
    // --bogus and /F=*.* it is the middle word.
    std::string unknown = words.size() > 1 && words[0] != "-h" ? words[1] : words.back();
    EXPECT_EQ(result.err, "vestralo: unknown option '" + unknown + "' (see vestralo --help)\n");
    EXPECT_EQ(result.exit_code, 2);
  }
  EXPECT_EQ(dir.Snapshot(), before);
}

TEST(Report, DoubleDashAndSwitchesAfterOptions) {
  TempDir dir;
  ProgramResult dashes = RunProgram({"--", "/F=Q.FAX"}, dir.path());
  EXPECT_EQ(dashes.out, BannerLines() + Lines({" Checking Q.FAX"}) + kEnd);
  ProgramResult days = RunProgram({"-n", "/D=-2"}, dir.path());
  EXPECT_EQ(days.out, BannerLines() + Lines({" Checking all *.fax since -2 days"}) + kEnd);
}

TEST(Report, OutputToFullDiskOrClosedPipeStopsNothing) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  LaunchOptions full;
  full.stdout_path = "/dev/full";
  ProgramResult result = RunProgram({}, dir.path(), full);
  EXPECT_EQ(result.exit_code, 0);
  // Bytes 13 to 16 after an adoption: 4, the old x, 2 and 0. The length is passed because the
  // literal holds a zero byte.
  EXPECT_EQ(dir.Read("A.FAX").substr(12, 4), std::string("\x04x\x02\x00", 4));
}

TEST(Report, PipeClosedEarlyStopsNothing) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) dir.Write("F" + std::to_string(i) + ".FAX", std::string(40, 'x'));
  // The reader is gone before the program starts.
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  LaunchOptions closed;
  closed.stdout_fd = ends[1];
  ProgramResult result = RunProgram({}, dir.path(), closed);
  // The write end stays open until the run is over, since the program's output is set up from it.
  close(ends[1]);
  EXPECT_EQ(result.exit_code, 0);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(dir.Read("F" + std::to_string(i) + ".FAX").substr(12, 4),
              std::string("\x04x\x02\x00", 4));
  }
}

TEST(Report, ClosedStandardHandlesNeverReceiveTheReport) {
  TempDir dir;
  dir.Write("A.FAX", std::string(40, 'x'));
  Launch launch;
  launch.directory = dir.path();
  // POSIX open returns the lowest free descriptor, so with 0, 1 and 2 closed A.FAX could itself
  // become standard output and take in the report text. Its size of 40 shows that it did not.
  std::fill(std::begin(launch.handles), std::end(launch.handles), kClosedHandle);
  EXPECT_EQ(Child(launch).Reap(), 0);
  std::string after = dir.Read("A.FAX");
  EXPECT_EQ(after.size(), 40u);
  EXPECT_EQ(after.substr(12, 4), std::string("\x04x\x02\x00", 4));
}

}  // namespace
}  // namespace vestralo::test
