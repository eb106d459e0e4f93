// The command line as a user types it: host options wherever they stand, words that are no
// switch refused, patterns that hold "/H" or "/?", and what goes to standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run/command_text.h"
#include "run/host_options.h"
#include "support/case_name.h"
#include "support/fax_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

struct HelpCase {
  std::string text;  // a command text: raised, cut at the first CR
  bool help;
};

// The case as the test list and failure messages show it.
void PrintTo(const HelpCase& c, std::ostream* out) { *out << Quoted(c.text); }

class HelpTable : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpTable, LooksForHelpOutsideThePattern) {
  EXPECT_EQ(AsksForHelp(GetParam().text), GetParam().help) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HelpTable,
    testing::Values(HelpCase{"", false}, HelpCase{"/H", true}, HelpCase{"/?", true},
                    HelpCase{"/HELP", true}, HelpCase{"X/HY", true}, HelpCase{"/D=1/H", true},
                    HelpCase{"/F/H", true}, HelpCase{"/F=A.FAX /H", true},
                    HelpCase{"/H /F=A.FAX", true}, HelpCase{"/F=A /D=/?", true},
                    // The value of the first "/F=" is the pattern's, up to the next blank.
                    HelpCase{"/F=/H", false}, HelpCase{"/F=IN/????.FAX", false},
                    HelpCase{"/F=/HOME/ME/FAX/*.FAX /D=1", false},
                    HelpCase{"/F=SUB/HOLD/*.FAX", false}, HelpCase{"/F=A\t/H", false},
                    // An empty value keeps nothing from the help test.
                    HelpCase{"/F= /H", true},
                    // Only the first "/F=" gives the pattern.
                    HelpCase{"/F=/H /F=X/H", true}, HelpCase{"/F=A /F=/H", true},
                    // The first "/F=" stands inside the days text here: what follows it is the
                    // pattern all the same.
                    HelpCase{"/D=1/F=/H", false}),
    [](const auto& info) { return CaseName(info.index, info.param.text); });

struct RefusedCase {
  std::string tail;
  std::optional<RefusedWord> word;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << Quoted(c.tail); }

RefusedWord Stray(std::string word) { return {std::move(word), false}; }
RefusedWord UnknownSwitch(std::string word) { return {std::move(word), true}; }

class RefusedWordTable : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedWordTable, FindsTheFirstWordThatIsNoSwitchOfTheRun) {
  EXPECT_EQ(FirstRefusedWord(GetParam().tail), GetParam().word) << '"' << GetParam().tail << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedWordTable,
    testing::Values(
        RefusedCase{"", std::nullopt}, RefusedCase{"   ", std::nullopt},
        RefusedCase{"/F=A.FAX /D=1", std::nullopt}, RefusedCase{"  /f=a.fax   /d=1 ", std::nullopt},
        RefusedCase{"/F= /D=", std::nullopt}, RefusedCase{"letter1d.fax", Stray("letter1d.fax")},
        RefusedCase{"a.fax b.fax", Stray("a.fax")}, RefusedCase{"/F=*.FAX a.fax", Stray("a.fax")},
        RefusedCase{"/F= a.fax", Stray("a.fax")}, RefusedCase{"-n", Stray("-n")},
        RefusedCase{"x/H", Stray("x/H")}, RefusedCase{"\t/F=A", Stray("\t/F=A")},
        // A word that begins with "/" and is none of the switches is a guess.
        RefusedCase{"/N", UnknownSwitch("/N")}, RefusedCase{"/F=A.FAX /n", UnknownSwitch("/n")},
        RefusedCase{"/F", UnknownSwitch("/F")}, RefusedCase{"/F:A.FAX", UnknownSwitch("/F:A.FAX")},
        RefusedCase{"/DAYS=3", UnknownSwitch("/DAYS=3")}, RefusedCase{"/", UnknownSwitch("/")},
        RefusedCase{"/X a.fax", UnknownSwitch("/X")}, RefusedCase{"a.fax /X", Stray("a.fax")},
        // What the CR cuts off is no part of the command text.
        RefusedCase{"/F=A.FAX\rjunk", std::nullopt},
        RefusedCase{"/F=A.FAX\r a.fax /N", std::nullopt}),
    [](const auto& info) { return CaseName(info.index, info.param.tail); });

const std::string kToAdopt(40, 'x');
const std::string kMarked = std::string(14, 'x') + "\x02" + "rest";


// Directories that a pattern cannot name, since /F= takes 8.3 names: the longest name a
// component may have, and one with blanks and bytes from 80h up.
const std::string kLongName = "faxarchive" + std::string(245, 'x');
const std::string kBlankName = "in box \x80\xE9\xFF";

std::string Cannot(const std::string& directory, const std::string& why) {
  return "vestralo: " + directory + ": cannot enter the directory: " + why +
         " (see vestralo --help)\n";
}

void MakeFixture(const TempDir& dir) {
  std::filesystem::create_directories(dir / "IN");
  std::filesystem::create_directories(dir / "SUB/HOLD");
  std::filesystem::create_directories(dir / kLongName);
  std::filesystem::create_directories(dir / kBlankName);
  std::filesystem::create_directories(dir / "-n");
  dir.Write("A.FAX", kToAdopt);
  dir.Write("B.FAX", kMarked);
  dir.Write("IN/ABCD.FAX", kToAdopt);
  dir.Write("IN/ABCDE.FAX", kToAdopt);
  dir.Write("SUB/HOLD/C.FAX", kToAdopt);
  dir.Write(kLongName + "/L.FAX", kToAdopt);
  dir.Write(kBlankName + "/BL.FAX", kToAdopt);
  dir.Write("-n/N.FAX", kToAdopt);
}

struct LineCase {
  std::vector<std::string> words;
  int code;
  std::string out;
  std::string err;
  std::set<std::string> adopted;  // the files that the run rewrites; every other keeps its bytes
};

TEST(CommandLine, WordOrdersStrayWordsAndPatternsWithHelpCharacters) {
  const std::string run_all =
      Report(" Checking *.FAX", AdoptedBlock("A.FAX") + MarkedBlock("B.FAX"));
  const std::string dry_all =
      Report(" Checking *.FAX", WouldAdoptBlock("A.FAX") + MarkedBlock("B.FAX"));
  const LineCase cases[] = {
      // Host options after the switches count, so the dry run stays dry.
      {{"/F=*.FAX", "-n"}, 0, dry_all, "", {}},
      {{"-n", "/F=*.FAX"}, 0, dry_all, "", {}},
      {{"/F=*.FAX", "--dry-run", "/D=0"},
       0,
       Report(" Checking all *.FAX since 0 days", WouldAdoptBlock("A.FAX") + MarkedBlock("B.FAX")),
       "",
       {}},
      {{"--", "/F=*.FAX"}, 0, run_all, "", {"A.FAX"}},
      // After "--" an option is command text, and no switch.
      {{"/F=*.FAX", "--", "-n"}, 2, "", Refused("-n"), {}},
      {{"--", "-n"}, 2, "", Refused("-n"), {}},
      // Names typed, or made by the shell from *.fax, are refused instead of ignored.
      {{"A.FAX"}, 2, "", Refused("A.FAX"), {}},
      {{"a.fax", "b.fax"}, 2, "", Refused("a.fax"), {}},
      {{"-n", "A.FAX", "B.FAX"}, 2, "", Refused("A.FAX"), {}},
      {{"/F=*.FAX", "a.fax"}, 2, "", Refused("a.fax"), {}},
      // "/F=" and a blank: the pattern is empty and the name a word of its own.
      {{"/F=", "A.FAX"}, 2, "", Refused("A.FAX"), {}},
      {{"/F= A.FAX"}, 2, "", Refused("A.FAX"), {}},
      // A guessed switch is refused like a word that is no switch: a "/N" meant as a dry run
      // must not rewrite files.
      {{"/N"}, 2, "", UnknownSwitchLine("/N"), {}},
      {{"/F=*.FAX", "/v", "-n"}, 2, "", UnknownSwitchLine("/v"), {}},
      {{"/X", "A.FAX"}, 2, "", UnknownSwitchLine("/X"), {}},
      {{"/F=*.FAX", "/X/H"}, 0, HelpReport(), "", {}},
      // A days text in which the number reading takes no digit means no age limit, and says so.
      {{"/D=abc"},
       0,
       Report(" Checking all *.fax since ABC days", AdoptedBlock("A.FAX") + MarkedBlock("B.FAX")),
       NoDigitLine("/D=ABC"),
       {"A.FAX"}},
      {{"-n", "/D=."},
       0,
       Report(" Checking all *.fax since . days", WouldAdoptBlock("A.FAX") + MarkedBlock("B.FAX")),
       NoDigitLine("/D=."),
       {}},
      {{"-n", "/D=-2"},
       0,
       Report(" Checking all *.fax since -2 days", WouldAdoptBlock("A.FAX") + MarkedBlock("B.FAX")),
       "",
       {}},
      // An unknown option is the first thing said.
      {{"A.FAX", "-x"}, 2, "", "vestralo: unknown option '-x' (see vestralo --help)\n", {}},
      // Help wins over a stray word; "/H" outside the pattern asks for it.
      {{"A.FAX", "/H"}, 0, HelpReport(), "", {}},
      {{"/F= /H"}, 0, HelpReport(), "", {}},
      {{"/D=1/H"}, 0, HelpReport(), "", {}},
      {{"/F=/H", "/F=X/H"}, 0, HelpReport(), "", {}},
      {{"--help", "A.FAX"}, 0, HostUsage(), "", {}},
      {{"/F=*.FAX", "--version"}, 0, VersionLine(), "", {}},
      // "/H" and "/?" inside the pattern are the pattern's.
      {{"/F=IN/????.FAX"},
       0,
       Report(" Checking IN/????.FAX", AdoptedBlock("ABCD.FAX")),
       "",
       {"IN/ABCD.FAX"}},
      {{"/F=sub/hold/*.fax"},
       0,
       Report(" Checking SUB/HOLD/*.FAX", AdoptedBlock("C.FAX")),
       "",
       {"SUB/HOLD/C.FAX"}},
      {{"/F=/H"}, 0, Report(" Checking /H", ""), "vestralo: /: no file matches /H\n", {}},
      {{"/F=/HXQZ/*.FAX"},
       0,
       Report(" Checking /HXQZ/*.FAX", ""),
       "vestralo: /HXQZ: no such directory; no file was checked\n",
       {}},
      // The command text ends at the first CR: a word after it is no word of it.
      {{"/F=A.FAX\r", "b.fax"}, 0, Report(" Checking A.FAX", AdoptedBlock("A.FAX")), "", {"A.FAX"}},
      // -C DIR: the run works in DIR as if started there, whatever its name.
      {{"-C", kLongName},
       0,
       Report(" Checking *.fax", AdoptedBlock("L.FAX")),
       "",
       {kLongName + "/L.FAX"}},
      {{"-C" + kBlankName, "-n"}, 0, Report(" Checking *.fax", WouldAdoptBlock("BL.FAX")), "", {}},
      {{"/F=bl.fax", "--directory", kBlankName},
       0,
       Report(" Checking BL.FAX", AdoptedBlock("BL.FAX")),
       "",
       {kBlankName + "/BL.FAX"}},
      {{"--directory=" + kBlankName},
       0,
       Report(" Checking *.fax", AdoptedBlock("BL.FAX")),
       "",
       {kBlankName + "/BL.FAX"}},
      // Each -C is taken from the one before, and the pattern from the last.
      {{"-C", "SUB", "-C", "HOLD"},
       0,
       Report(" Checking *.fax", AdoptedBlock("C.FAX")),
       "",
       {"SUB/HOLD/C.FAX"}},
      {{"-C", "IN", "-C", "../SUB", "/F=hold\\*.fax"},
       0,
       Report(" Checking HOLD\\*.FAX", AdoptedBlock("C.FAX")),
       "",
       {"SUB/HOLD/C.FAX"}},
      // An empty directory changes nothing.
      {{"-C", "", "--directory=", "/F=*.FAX", "-n"}, 0, dry_all, "", {}},
      // The word after -C is its directory, even one that looks like an option.
      {{"-C", "-n"}, 0, Report(" Checking *.fax", AdoptedBlock("N.FAX")), "", {"-n/N.FAX"}},
      {{"-C-n", "-n"}, 0, Report(" Checking *.fax", WouldAdoptBlock("N.FAX")), "", {}},
      // A directory that cannot be entered ends the run before anything is read.
      {{"-C", "NONE"}, 2, "", Cannot("NONE", "No such file or directory"), {}},
      {{"-C", "A.FAX", "/F=*.FAX"}, 2, "", Cannot("A.FAX", "Not a directory"), {}},
      {{"-C", "IN", "-C", "IN"}, 2, "", Cannot("IN", "No such file or directory"), {}},
      {{"--directory", kLongName + "/" + kLongName},
       2,
       "",
       // A path longer than 255 bytes is cut there on standard error.
       Cannot(kLongName + "...", "No such file or directory"),
       {}},
      {{"-n", "-C"},
       2,
       "",
       "vestralo: option '-C' needs a directory name (see vestralo --help)\n",
       {}},
      // Help and the version never enter it.
      {{"-C", "NONE", "--help"}, 0, HostUsage(), "", {}},
      {{"--version", "--directory=NONE"}, 0, VersionLine(), "", {}},
  };
  for (const LineCase& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += "[" + word + "]";
    TempDir dir;
    MakeFixture(dir);
    std::map<std::string, std::string> expected = dir.Snapshot();
    for (const std::string& name : c.adopted) expected[name] = Adopted(expected[name]);
    ProgramResult result = RunProgram(c.words, dir.path());
    EXPECT_EQ(result.exit_code, c.code) << line;
    EXPECT_EQ(result.out, c.out) << line;
    EXPECT_EQ(result.err, c.err) << line;
    EXPECT_EQ(dir.Snapshot(), expected) << line;
  }
}

// A directory named from the root whose every component is an 8.3 name, so that an absolute
// pattern can reach it.
class RootedDir {
 public:
  RootedDir() {
    std::string pattern = "/tmp/VXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~RootedDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RootedDir(const RootedDir&) = delete;
  RootedDir& operator=(const RootedDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(CommandLine, AbsolutePatternThatHoldsSlashHIsAPattern) {
  RootedDir rooted;
  std::filesystem::create_directories(rooted.path() + "/HOLD");
  std::ofstream(rooted.path() + "/HOLD/A.FAX", std::ios::binary) << kToAdopt;
  TempDir dir;
  std::string pattern = rooted.path() + "/hold/*.fax";
  ProgramResult result = RunProgram({"/F=" + pattern}, dir.path());
  std::string raised = pattern;
  for (char& c : raised) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(result.out, Report(" Checking " + raised, AdoptedBlock("A.FAX")));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  std::ifstream adopted(rooted.path() + "/HOLD/A.FAX", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(adopted), {}), Adopted(kToAdopt));
}

TEST(CommandLine, HelpAndVersionFollowTheHostsHabits) {
  TempDir dir;
  dir.Write("A.FAX", kToAdopt);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-h"}, {"--help"}, {"-?"}, {"/F=*.FAX", "-n", "--help"}}) {
    ProgramResult result = RunProgram(words, dir.path());
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("Usage: vestralo ")) << result.out;
    EXPECT_TRUE(result.out.ends_with("man vestralo\n")) << result.out;
    // Both forms of the run, -C DIR with --undo too, and the pattern quoted for a POSIX shell.
    EXPECT_NE(result.out.find("\n  or:  vestralo [-n] [-C DIR]... --undo FILE\n"),
              std::string::npos);
    EXPECT_NE(result.out.find(" vestralo '/F=*.FAX'\n"), std::string::npos);
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    // Every host option and switch has a line of its own.
    for (std::string form :
         {"-h, --help, -?", "--version", "-C, --directory DIR", "-n, --dry-run", "--verify",
          "--journal FILE", "--undo FILE", "--  ", "/F=PATTERN", "/D=DAYS", "/H, /?"}) {
      EXPECT_NE(result.out.find("\n  " + form), std::string::npos) << form;
    }
  }
  // One version number: the one that the manual page carries.
  std::ifstream page(VESTRALO_TEST_DATA "/../../doc/vestralo.1");
  std::string title;
  std::getline(page, title);
  std::size_t at = title.find("\"vestralo ");
  ASSERT_NE(at, std::string::npos) << title;
  std::string version = title.substr(at + 1, title.find('"', at + 1) - at - 1);
  ProgramResult result = RunProgram({"--version"}, dir.path());
  EXPECT_EQ(result.out, version + "\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Read("A.FAX"), kToAdopt);
}

// The journal named relative to -C DIR lands in DIR, and records where the files are, so that
// it undoes them from any directory, also given through -C.
TEST(CommandLine, DirectoryOptionTakesARelativeJournalThatUndoesFromElsewhere) {
  TempDir archive;
  TempDir elsewhere;
  std::filesystem::create_directory(archive / "faxarchive");
  archive.Write("faxarchive/A.FAX", kToAdopt);
  archive.Write("faxarchive/B.FAX", kMarked);
  std::string real = std::filesystem::canonical(archive.path()).string() + "/faxarchive";
  std::map<std::string, std::string> before = archive.Snapshot();

  ProgramResult run =
      RunProgram({"-C", archive.path(), "-C", "faxarchive", "--journal", "J"}, elsewhere.path());
  EXPECT_EQ(run.out, Report(" Checking *.fax", AdoptedBlock("A.FAX") + MarkedBlock("B.FAX")));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(elsewhere.Snapshot(), (std::map<std::string, std::string>{}));
  std::map<std::string, std::string> adopted = archive.Snapshot();
  ASSERT_EQ(adopted.count("faxarchive/J"), 1u);
  EXPECT_EQ(adopted["faxarchive/A.FAX"], Adopted(kToAdopt));
  EXPECT_EQ(adopted["faxarchive/B.FAX"], kMarked);

  struct Case {
    std::vector<std::string> words;
    std::string out;
    std::map<std::string, std::string> files;  // of the archive afterwards
  } undos[] = {
      {{"-n", "-C", archive / "faxarchive", "--undo", "J"},
       Lines({"would be restored: " + real + "/A.FAX",
              "1 would be restored, 0 already undone, 0 left alone"}),
       adopted},
      {{"--undo", archive / "faxarchive/J"},
       Lines({"restored: " + real + "/A.FAX", "1 restored, 0 already undone, 0 left alone"}),
       before},
  };
  for (const Case& c : undos) {
    std::map<std::string, std::string> expected = c.files;
    expected.erase("faxarchive/J");
    ProgramResult undo = RunProgram(c.words, elsewhere.path());
    EXPECT_EQ(undo.out, c.out) << c.words[0];
    EXPECT_EQ(undo.err, "") << c.words[0];
    EXPECT_EQ(undo.exit_code, 0) << c.words[0];
    std::map<std::string, std::string> after = archive.Snapshot();
    // The undo appends its own steps to the journal; a dry one nothing.
    EXPECT_TRUE(after["faxarchive/J"].starts_with(adopted["faxarchive/J"])) << c.words[0];
    EXPECT_EQ(after["faxarchive/J"].size() == adopted["faxarchive/J"].size(), c.words[0] == "-n")
        << c.words[0];
    after.erase("faxarchive/J");
    EXPECT_EQ(after, expected) << c.words[0];
    EXPECT_EQ(elsewhere.Snapshot(), (std::map<std::string, std::string>{})) << c.words[0];
  }
}

TEST(CommandLine, AnErrorThatEndsTheRunIsSaidOnStandardError) {
  struct Case {
    std::string what;
    std::vector<std::string> words;
    int code;
    std::string err;  // after "vestralo: "; DIR stands for the run's directory
  } cases[] = {
      {"a read-only file to adopt", {}, 75, "DIR/A.FAX: Path/File access error (error 75)"},
      {"a bad pattern",
       {"/F=A+B.FAX"},
       64,
       "Bad file name (error 64): the pattern A+B.FAX cannot hold byte 2 ('+')"},
      {"another drive", {"/F=D:*.FAX"}, 68, "Device unavailable (error 68)"},
      // The days errors name the switch, the text and what it takes.
      {"a days text too large for single precision",
       {"/D=1E39"},
       6,
       "Overflow (error 6): /D=1E39 is too large a number; /D= takes a number of days, such as "
       "/D=30"},
      {"a days text too large for any number",
       {"/D=1e400"},
       6,
       "Overflow (error 6): /D=1E400 is too large a number; /D= takes a number of days, such as "
       "/D=30"},
      {"a days text with a type mark its number does not fit",
       {"/D=1.5%"},
       13,
       "Type mismatch (error 13): /D=1.5% ends with a type mark (%, & or @) that its number does "
       "not fit; /D= takes a number of days, such as /D=30"},
      {"a file where the directory should be",
       {"/F=A.FAX\\*.FAX"},
       0,
       "DIR/A.FAX: no such directory; no file was checked"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", kToAdopt);
    std::filesystem::permissions(dir / "A.FAX", std::filesystem::perms::owner_read);
    std::string real = std::filesystem::canonical(dir.path());
    ProgramResult result = RunProgram(c.words, dir.path());
    std::string err = c.err;
    if (err.starts_with("DIR")) err.replace(0, 3, real);
    EXPECT_EQ(result.exit_code, c.code) << c.what;
    EXPECT_EQ(result.err, "vestralo: " + err + "\n") << c.what;
    EXPECT_EQ(dir.Read("A.FAX"), kToAdopt) << c.what;
  }
}

// Names that a user racing the run may plant, and a typed pattern: standard error shows each
// byte that could act on a terminal in hex, and the typed text as the report shows it.
TEST(CommandLine, NoNameSendsATerminalControlThroughStandardError) {
  const std::string kOsc =
      "d\xC2\x9D"
      "0;title\xC2\x9C";
  struct Case {
    std::string what;
    std::vector<std::string> words;
    std::string out;
    int code;
    std::string err;  // after "vestralo: " and the run's directory
  } cases[] = {
      {"a read-only 2-D file named with a CSI byte",
       {"/F=?.FAX"},
       ErrorReport(" Checking ?.FAX", AdoptedBlock("\x9B.FAX"), 75),
       75,
       "/\\x9B.FAX: Path/File access error (error 75)"},
      {"a directory whose name holds an OSC sequence in UTF-8",
       {"-C", kOsc},
       ErrorReport(" Checking *.fax", AdoptedBlock("A.FAX"), 75),
       75,
       "/d\\xC2\\x9D0;title\\xC2\\x9C/A.FAX: Path/File access error (error 75)"},
      {"a typed pattern of bytes from 80h up",
       {"/F=\x81\xE1.FAX"},
       Report(" Checking \x81\xE1.FAX", ""),
       0,
       ": no file matches \xC3\xBC\xC3\x9F.FAX"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / kOsc);
    for (const std::string& name : {std::string("\x9B.FAX"), kOsc + "/A.FAX"}) {
      dir.Write(name, kToAdopt);
      std::filesystem::permissions(dir / name, std::filesystem::perms::owner_read);
    }
    std::map<std::string, std::string> before = dir.Snapshot();
    ProgramResult result = RunProgram(c.words, dir.path());
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.exit_code, c.code) << c.what;
    EXPECT_EQ(result.err,
              "vestralo: " + std::filesystem::canonical(dir.path()).string() + c.err + "\n")
        << c.what;
    EXPECT_EQ(dir.Snapshot(), before) << c.what;
  }
}

// A run that checks no file says why on standard error, one line per cause; the report and the
// exit code are those of the run without it.
TEST(CommandLine, WhyNothingWasCheckedIsSaidOnStandardError) {
  struct Case {
    std::string what;
    std::vector<std::string> words;
    std::string out;
    int code;
    std::string err;  // {dir} stands for the run's directory
  } cases[] = {
      {"a directory name longer than 8.3",
       {"-n", "/F=faxarchive/*.fax"},
       Report(" Checking FAXARCHIVE/*.FAX", ""),
       0,
       "vestralo: {dir}/FAXARCHI.VE: no such directory, as FAXARCHIVE is not an 8.3 name; to reach "
       "it, run vestralo -C DIR; no file was checked\n"},
      {"a long name under a directory that does not exist either",
       {"/F=nope/faxarchive/*.fax"},
       Report(" Checking NOPE/FAXARCHIVE/*.FAX", ""),
       0,
       "vestralo: {dir}/NOPE/FAXARCHI.VE: no such directory; no file was checked\n"},
      {"the shell took the backslash of INBOX\\*.fax",
       {"/F=INBOX*.fax"},
       Report(" Checking INBOX*.FAX", ""),
       0,
       "vestralo: {dir}: no file matches INBOX*.FAX; INBOX is a directory here, so the shell "
       "probably took away a backslash: quote the pattern, as in '/F=INBOX\\*.FAX'\n"},
      {"the same in a directory of the pattern",
       {"/F=sub/holdx.fax"},
       Report(" Checking SUB/HOLDX.FAX", ""),
       0,
       "vestralo: {dir}/SUB: no file matches SUB/HOLDX.FAX; HOLD is a directory here, so the shell "
       "probably took away a backslash: quote the pattern, as in '/F=SUB/HOLD\\X.FAX'\n"},
      {"no file matches, and no directory begins the name",
       {"/F=*.zzz"},
       Report(" Checking *.ZZZ", ""),
       0,
       "vestralo: {dir}: no file matches *.ZZZ\n"},
      {"a pattern without a name part, which searches for every name",
       {"/F=sub/"},
       Report(" Checking SUB/", ""),
       0,
       "vestralo: {dir}/SUB: no file matches SUB/*.*\n"},
      {"a switch with no blank before it",
       {"/F=A.FAX/D=1"},
       ErrorReport(" Checking all A.FAX/D=1 since 1 days", "", 64),
       64,
       "vestralo: Bad file name (error 64): the pattern A.FAX/D=1 cannot hold byte 8 ('='); a "
       "switch needs a blank before it\n"},
      {"a control byte in the pattern",
       {"/F=IN/A\tB"},
       ErrorReport(" Checking IN/A\tB", "", 64),
       64,
       "vestralo: Bad file name (error 64): the pattern IN/A\u25CBB cannot hold byte 5 (09h)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeFixture(dir);
    std::filesystem::create_directories(dir / "faxarchive");
    std::filesystem::create_directories(dir / "inbox");
    dir.Write("faxarchive/C.FAX", kToAdopt);
    dir.Write("inbox/D.FAX", kToAdopt);
    std::map<std::string, std::string> before = dir.Snapshot();
    ProgramResult result = RunProgram(c.words, dir.path());
    std::string err = c.err;
    if (std::size_t at = err.find("{dir}"); at != std::string::npos) {
      err.replace(at, 5, std::filesystem::canonical(dir.path()).string());
    }
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.exit_code, c.code) << c.what;
    EXPECT_EQ(result.err, err) << c.what;
    EXPECT_EQ(dir.Snapshot(), before) << c.what;
  }
}

TEST(CommandLine, AReportThatCannotBeWrittenIsSaidOnceAtTheEnd) {
  TempDir dir;
  for (int i = 0; i < 3; ++i) dir.Write("F" + std::to_string(i) + ".FAX", kToAdopt);
  LaunchOptions full;
  full.stdout_path = "/dev/full";
  ProgramResult on_full = RunProgram({}, dir.path(), full);
  EXPECT_EQ(on_full.exit_code, 0);
  EXPECT_EQ(on_full.err,
            "vestralo: the report could not be written to standard output: No space left on "
            "device\n");

  // Standard output is a pipe whose reader is gone before the program starts.
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  LaunchOptions closed;
  closed.stdout_fd = ends[1];
  ProgramResult on_closed = RunProgram({"/F=*.FAX"}, dir.path(), closed);
  close(ends[1]);
  EXPECT_EQ(on_closed.exit_code, 0);
  EXPECT_EQ(on_closed.out, "");
  EXPECT_EQ(on_closed.err,
            "vestralo: the report could not be written to standard output: Broken pipe\n");
  // Both runs went on: the first adopted every file, the second found them marked.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dir.Read("F" + std::to_string(i) + ".FAX"), Adopted(kToAdopt));
  }
}

}  // namespace
}  // namespace vestralo::test
