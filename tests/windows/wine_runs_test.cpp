// End-to-end runs of vestralo.exe under Wine, driven from the Linux side with the launcher and
// the report builders of the Linux runs. Each case runs the exe in a temporary directory of its
// own and compares standard output byte for byte, standard error, the exit code and every
// file's bytes afterwards. What only Windows does (short names, the read-only attribute, drive
// letters) is set up with wine_helper.exe, so that the names and modes are Windows' own, not a
// guess. The runs that both hosts make, a read-only file and one that another process holds
// among them, are in tests/both_hosts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fax_files.h"
#include "support/program_host.h"
#include "support/program_launch.h"
#include "support/program_run.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/terminal_run.h"
#include "support/wine_helper.h"

namespace vestralo::test {
namespace {

const std::string kToAdopt(40, 'x');
const std::string kMarked = std::string(14, 'x') + "\x02rest";
const std::string kPrompt = "\r\nHit any key to return to system";

/// The lines of a Windows program's output, without their CR LF ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

/// What Wine's console showed, without its cursor controls and with the terminal's CR CR LF
/// as CR LF.
std::string Shown(const TerminalRun& run) {
  return Replaced(Replaced(Replaced(run.shown(), "\x1b[?25h", ""), "\x1b[?25l", ""), "\r\r\n",
                  "\r\n");
}

class WineRun : public testing::Test {
 protected:
  WineRun() { Fresh(); }

  /// A new empty directory for the run.
  void Fresh() {
    dir_.emplace();
    here_ = std::filesystem::canonical(dir_->path()).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(here_ + "/" + name).parent_path());
    dir_->Write(name, bytes);
  }
  std::map<std::string, std::string> Snapshot() const { return dir_->Snapshot(); }
  ProgramResult Run(const std::vector<std::string>& words) const {
    return RunProgram(words, here_);
  }
  void Check(const ProgramResult& result, const std::string& out, const std::string& err, int code,
             const std::map<std::string, std::string>& files, const std::string& what = "") const {
    EXPECT_EQ(result.out, out) << what;
    EXPECT_EQ(result.err, err) << what;
    EXPECT_EQ(result.exit_code, code) << what;
    EXPECT_EQ(Snapshot(), files) << what;
  }

  std::optional<TempDir> dir_;
  std::string here_;  // the directory's path, its links resolved, as the program sees it
};

struct WordsCase {
  std::vector<std::string> words;
  int code;
  std::string out;
  std::optional<std::string> err;  // none: the line for "no file matches", naming the directory
  std::set<std::string> changed;   // the files that the run adopts
};

TEST_F(WineRun, WordsOptionsAndPatterns) {
  const std::string run_all =
      Report(" Checking *.FAX", AdoptedBlock("A.FAX") + MarkedBlock("B.FAX"));
  const std::string dry_all =
      Report(" Checking *.FAX", WouldAdoptBlock("A.FAX") + MarkedBlock("B.FAX"));
  const WordsCase cases[] = {
      // Host options count wherever they stand, so the dry run stays dry.
      {{"/F=*.FAX", "-n"}, 0, dry_all, "", {}},
      {{"--", "/F=*.FAX"}, 0, run_all, "", {"A.FAX"}},
      {{"/F=*.FAX", "--", "-n"}, 2, "", Refused("-n"), {}},
      {{"A.FAX"}, 2, "", Refused("A.FAX"), {}},
      {{"A.FAX", "-x"}, 2, "", "vestralo: unknown option '-x' (see vestralo --help)\n", {}},
      // A guessed DOS-style switch is refused, never ignored.
      {{"/N"}, 2, "", UnknownSwitchLine("/N"), {}},
      // A days text that is no number means no age limit, and says so.
      {{"-n", "/D=abc"},
       0,
       Report(" Checking all *.fax since ABC days",
              WouldAdoptBlock("A.FAX") + MarkedBlock("B.FAX")),
       NoDigitLine("/D=ABC"),
       {}},
      // "/?" and "/H" are the program's own help, not the host's.
      {{"/?"}, 0, HelpReport(), "", {}},
      {{"A.FAX", "/H"}, 0, HelpReport(), "", {}},
      {{"/F=IN/????.FAX"},
       0,
       Report(" Checking IN/????.FAX", AdoptedBlock("ABCD.FAX")),
       "",
       {"IN/ABCD.FAX"}},
      // A backslash reaches the program: no shell takes it away.
      {{"/F=sub\\hold\\*.fax"},
       0,
       Report(" Checking SUB\\HOLD\\*.FAX", AdoptedBlock("C.FAX")),
       "",
       {"SUB/HOLD/C.FAX"}},
      // The command text is in the OEM code page (437 under the tests' locale); a character
      // that it lacks is refused, not turned into a wildcard.
      {{"/F=\xC3\xA9*.FAX"}, 0, Report(" Checking \x82*.FAX", ""), std::nullopt, {}},
      {{"/F=\xE2\x82\xAC.FAX"},
       2,
       "",
       "vestralo: the command text has a character that the OEM code page lacks\n",
       {}},
  };
  for (const WordsCase& c : cases) {
    std::string what = testing::PrintToString(c.words);
    Fresh();
    // The typed text as the report shows it, in UTF-8.
    std::string err =
        c.err.value_or("vestralo: " + ProgramPath(here_) + ": no file matches \xC3\xA9*.FAX\n");
    Write("A.FAX", kToAdopt);
    Write("B.FAX", kMarked);
    Write("IN/ABCD.FAX", kToAdopt);
    Write("IN/ABCDE.FAX", kToAdopt);
    Write("SUB/HOLD/C.FAX", kToAdopt);
    std::map<std::string, std::string> files = Snapshot();
    for (const std::string& name : c.changed) files[name] = Adopted(files[name]);
    Check(Run(c.words), c.out, err, c.code, files, what);
  }
}

// -C takes any Windows path whole, whatever characters it has; the pattern is then taken from
// there, as if the run had started in it.
TEST_F(WineRun, ADirectoryToWorkIn) {
  const std::string archive = "Faxe f\xC3\xBCr 2026";
  const WordsCase cases[] = {
      {{"-C", archive},
       0,
       Report(" Checking *.fax", AdoptedBlock("A.FAX")),
       "",
       {archive + "/A.FAX"}},
      {{"--directory=" + archive, "-n"},
       0,
       Report(" Checking *.fax", WouldAdoptBlock("A.FAX")),
       "",
       {}},
      // "." and ".." are taken as Windows takes them, a name at a time.
      {{"-C", ".\\nowhere\\..\\" + archive + "\\.", "-n"},
       0,
       Report(" Checking *.fax", WouldAdoptBlock("A.FAX")),
       "",
       {}},
  };
  for (const WordsCase& c : cases) {
    Fresh();
    Write(archive + "/A.FAX", kToAdopt);
    std::map<std::string, std::string> files = Snapshot();
    for (const std::string& name : c.changed) files[name] = Adopted(files[name]);
    Check(Run(c.words), c.out, *c.err, c.code, files, testing::PrintToString(c.words));
  }
  // The words for why are the host's own, which differ between Windows and Wine.
  ProgramResult missing = Run({"-C", "nowhere"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(std::regex_match(
      missing.err,
      std::regex(
          "vestralo: nowhere: cannot enter the directory: [^\n]+ \\(see vestralo --help\\)\n")))
      << missing.err;
}

// A directory whose last name is a device's (made from the other host or on a share) is an
// ordinary directory, whether the run starts in it or enters it with -C.
TEST_F(WineRun, ADirectoryNamedAsADevice) {
  for (const std::string name : {"aux", "con", "nul", "com1", "lpt1", "con.d", "nul.txt"}) {
    const struct {
      std::vector<std::string> words;
      std::string start;
    } runs[] = {{{}, name}, {{"-C", name}, "."}};
    for (const auto& run : runs) {
      Fresh();
      Write(name + "/A.FAX", kToAdopt);
      Check(RunProgram(run.words, here_ + "/" + run.start),
            Report(" Checking *.fax", AdoptedBlock("A.FAX")), "", 0,
            {{name + "/A.FAX", Adopted(kToAdopt)}}, name + testing::PrintToString(run.words));
    }
  }
}

TEST_F(WineRun, HostUsageAndVersion) {
  Write("A.FAX", kToAdopt);
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-?"}, {"/F=*.FAX", "-n", "--help"}}) {
    std::string what = testing::PrintToString(words);
    ProgramResult result = Run(words);
    EXPECT_EQ(result.exit_code, 0) << what;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_TRUE(result.out.starts_with("Usage: vestralo ")) << result.out;
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << what;
    // cmd and PowerShell quote with double quotes, and the zip ships the manual.
    EXPECT_NE(result.out.find("\n  or:  vestralo [-n] [-C DIR]... --undo FILE\n"),
              std::string::npos)
        << what;
    EXPECT_NE(result.out.find(" vestralo \"/F=*.FAX\"\n"), std::string::npos) << what;
    EXPECT_TRUE(result.out.ends_with("Full documentation: vestralo.txt, beside vestralo.exe\n"))
        << result.out;
  }
  ProgramResult version = Run({"--version"});
  EXPECT_TRUE(std::regex_match(version.out, std::regex("vestralo [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"A.FAX", kToAdopt}}));
}

// Every letter that the host has is a drive, with its own current directory; a run may start on
// one drive and work on another, and an undo may run from any. The drive is a link among the
// prefix's drives, to a directory of the test's.
class Drives : public WineRun {
 protected:
  void SetUp() override {
    std::string taken = Helper({"drives"});
    // Wine's drives are the links of its prefix, and may be cached apart.
    devices_ = std::filesystem::path(std::getenv("WINEPREFIX")) / "dosdevices";
    for (const auto& entry : std::filesystem::directory_iterator(devices_)) {
      taken += static_cast<char>(std::toupper(entry.path().filename().string()[0]));
    }
    std::string free;
    for (char letter : std::string("YXWVUTSRQPONMLKJIHGFEDB")) {
      if (taken.find(letter) == std::string::npos) free += letter;
    }
    ASSERT_GE(free.size(), 2U) << "every letter is a drive";
    letter_ = std::string(1, free[0]);
    missing_ = std::string(1, free[1]);
    other_path_ = std::filesystem::canonical(other_.path());
    link_ = devices_ / (std::string(1, static_cast<char>(std::tolower(free[0]))) + ":");
    std::filesystem::create_directory_symlink(other_path_, link_);
  }
  void TearDown() override {
    if (!link_.empty()) std::filesystem::remove(link_);
  }
  std::string OnDrive(const std::string& name) const { return letter_ + ":/" + name; }

  TempDir other_;
  std::filesystem::path other_path_;
  std::filesystem::path devices_;
  std::filesystem::path link_;
  std::string letter_;
  std::string missing_;
};

TEST_F(Drives, ARunOnAnotherDrive) {
  std::filesystem::create_directory(other_path_ / "FAX");
  const std::string drive = letter_ + ":";
  const std::string lower = std::string(1, static_cast<char>(std::tolower(letter_[0])));
  const WordsCase cases[] = {
      {{"/F=" + drive + "\\FAX\\*.FAX"},
       0,
       Report(" Checking " + drive + "\\FAX\\*.FAX", WouldAdoptBlock("A.FAX")),
       "",
       {}},
      // "X:" alone is that drive's current directory, its root here.
      {{"/F=" + lower + ":*.fax"},
       0,
       Report(" Checking " + drive + "*.FAX", MarkedBlock("B.FAX")),
       "",
       {}},
      // -C makes the drive the current one: the pattern is taken from there.
      {{"-C", drive + "\\FAX", "/F=*.FAX"},
       0,
       Report(" Checking *.FAX", WouldAdoptBlock("A.FAX")),
       "",
       {}},
      {{"-C", drive + "\\FAX", "/F=\\*.FAX"},
       0,
       Report(" Checking \\*.FAX", MarkedBlock("B.FAX")),
       "",
       {}},
      {{"-C", drive + "\\FAX", "/F=" + drive + "nothing.fax"},
       0,
       Report(" Checking " + drive + "NOTHING.FAX", ""),
       "vestralo: " + OnDrive("FAX") + ": no file matches " + drive + "NOTHING.FAX\n",
       {}},
      {{"/F=" + missing_ + ":*.FAX"},
       68,
       ErrorReport(" Checking " + missing_ + ":*.FAX", "", 68),
       "vestralo: Device unavailable (error 68)\n",
       {}},
  };
  const std::map<std::string, std::string> other_files = {{"FAX/A.FAX", kToAdopt},
                                                          {"B.FAX", kMarked}};
  for (const WordsCase& c : cases) {
    std::string what = testing::PrintToString(c.words);
    other_.Write("FAX/A.FAX", kToAdopt);
    other_.Write("B.FAX", kMarked);
    std::vector<std::string> words = {"-n"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ProgramResult result = Run(words);
    EXPECT_EQ(result.out, c.out) << what;
    EXPECT_EQ(result.err, *c.err) << what;
    EXPECT_EQ(result.exit_code, c.code) << what;
    EXPECT_EQ(other_.Snapshot(), other_files) << what;
    EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{})) << what;
  }
  ProgramResult adopt = Run({"/F=" + drive + "\\FAX\\*.FAX"});
  EXPECT_EQ(adopt.err, "");
  EXPECT_EQ(adopt.exit_code, 0);
  EXPECT_EQ(other_.Snapshot(), (std::map<std::string, std::string>{{"FAX/A.FAX", Adopted(kToAdopt)},
                                                                   {"B.FAX", kMarked}}));
}

// The journal names each file by its whole path, drive included: an undo puts it back from
// whichever drive and directory it runs in.
TEST_F(Drives, UndoFromAnotherDrive) {
  other_.Write("A.FAX", kToAdopt);
  ProgramResult run =
      Run({"-C", letter_ + ":\\", "--journal", WindowsPath(here_ + "/journal.txt")});
  EXPECT_EQ(run.out, Report(" Checking *.fax", AdoptedBlock("A.FAX")));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(other_.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", Adopted(kToAdopt)}}));
  EXPECT_NE(dir_->Read("journal.txt").find(" path=" + OnDrive("A.FAX")), std::string::npos);

  ProgramResult undo = Run({"--undo", "journal.txt"});
  EXPECT_EQ(undo.out, "restored: " + OnDrive("A.FAX") + "\r\n" +
                          "1 restored, 0 already undone, 0 left alone\r\n");
  EXPECT_EQ(undo.err, "");
  EXPECT_EQ(undo.exit_code, 0);
  EXPECT_EQ(other_.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", kToAdopt}}));
}

// A console is written UTF-16 glyphs of code page 437: the banner's byte E1 shows as its letter
// and a control byte typed in the pattern as its glyph, never as a control. A pseudo-terminal
// is Wine's console.
TEST_F(WineRun, TheConsoleShowsGlyphs) {
  TerminalRun run({"/F=A\x01\x07.FAX"}, here_);
  EXPECT_EQ(run.Wait(), 64);
  EXPECT_EQ(Shown(run),
            Lines({"", " VESTRALO v0.01\xC3\x9F", "", " Checking A\xE2\x98\xBA\xE2\x80\xA2.FAX",
                   "Error # 64  occured",
                   "vestralo: Bad file name (error 64): the pattern A\xE2\x98\xBA\xE2\x80\xA2.FAX "
                   "cannot hold byte 2 (01h)"}));
  EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{}));
}

// Ctrl+C is the break key: the run stops at the next file with "*Break*" and waits for one key,
// which it takes without showing it. The run is long and the console is read only as the test
// needs, so that the program's output waits for the test: the break falls inside the run
// however fast the machine is. Wine's console echoes the Ctrl+C as "^C" and may lose lines that
// were written while it handled the key, so the screen is compared with the report up to the
// key and from the break on. (It also drops the keys typed before a Ctrl+C itself, as Windows'
// does, so the program's own flush of type-ahead is not shown here.)
TEST_F(WineRun, CtrlCBreaksTheRunAndThePromptTakesOneKey) {
  std::string report = Replaced(BannerLines(), "\xE1", "\xC3\x9F") + Lines({" Checking *.fax"});
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.FAX", i);
    Write(name, "");
    std::filesystem::resize_file(here_ + "/" + name, 30000);
    report += FileBlock(name, {std::string(50, '.'), " Not a 2-D coded Fax"});
  }
  std::map<std::string, std::string> files = Snapshot();
  TerminalRun run({}, here_);
  auto shows = [&run](const std::string& text) {
    return run.WaitUntil([&] { return Shown(run).find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows(" Checking F0000.FAX")) << Shown(run);
  EXPECT_TRUE(report.starts_with(Shown(run))) << Shown(run);
  run.Type("\x03");
  ASSERT_TRUE(shows(kPrompt)) << Shown(run);
  // A verdict that a slow machine can only make pass, never fail.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(run.child().Ended()) << "the prompt did not wait for a key";
  run.Type("k");
  EXPECT_EQ(run.Wait(), 0);
  // The totals follow the prompt, on rows of the console's width.
  const std::string shown = Shown(run);
  const std::string broken = "*Break*" + kPrompt + "\r\n";
  std::size_t at = shown.rfind(broken);
  ASSERT_NE(at, std::string::npos) << shown;
  std::string totals = Replaced(shown.substr(at + broken.size()), "\r\n", "");
  EXPECT_TRUE(std::regex_match(
      totals,
      std::regex("vestralo: [0-9]+ checked, 0 adopted, .* 0 errors, [0-9]+\\.[0-9][0-9] s")))
      << totals;
  EXPECT_EQ(Snapshot(), files);
}

// A directory whose path runs past MAX_PATH (260) is searched and adopted in like any other;
// the pattern, too long for the line after " Checking ", goes on a line of its own.
TEST_F(WineRun, APatternPastMaxPath) {
  std::string parts;
  std::string pattern;
  for (int level = 0; level < 32; ++level) {
    char part[16];
    std::snprintf(part, sizeof part, "D%07d", level);
    parts += std::string(part) + "/";
    pattern += std::string(part) + "\\";
  }
  pattern += "*.FAX";
  Write(parts + "A.FAX", kToAdopt);
  Write(parts + "B.FAX", kMarked);
  ASSERT_GT(WindowsPath(here_ + "/" + parts).size(), 260U);
  std::map<std::string, std::string> files = Snapshot();
  files[parts + "A.FAX"] = Adopted(kToAdopt);
  Check(Run({"/F=" + pattern}),
        Report(" Checking \r\n" + pattern, AdoptedBlock("A.FAX") + MarkedBlock("B.FAX")), "", 0,
        files);
}

TEST_F(WineRun, TheSamples) {
  for (const auto& entry : std::filesystem::directory_iterator(VESTRALO_SAMPLES)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.ends_with(".FAX")) std::filesystem::copy_file(entry.path(), here_ + "/" + name);
  }
  std::map<std::string, std::string> files = Snapshot();
  for (const char* name : {"FINE2D.FAX", "memo2d.fax"}) files[name] = Adopted(files[name]);
  std::string out =
      Report(" Checking *.fax",
             FileBlock("FINE2D.FAX", {std::string(14, '.'), "2-D coded Fax, adopting"}) +
                 FileBlock("LETTER1D.FAX", {std::string(30, '.'), " Not a 2-D coded Fax"}) +
                 MarkedBlock("MARKED2D.FAX") +
                 FileBlock("MEMO2D.FAX", {std::string(10, '.'), "2-D coded Fax, adopting"}));
  Check(Run({}), out, "", 0, files);
}

// Entries whose names are not 8.3 names are found under the short names that Windows gives
// them, and the file worked on is the long-named one.
TEST_F(WineRun, TheSearchFindsShortNames) {
  const std::vector<std::string> long_names = {"Fine long name.fax", "a+b.fax", "lower.fax",
                                               "UPPER.FAX"};
  for (const std::string& name : long_names) Write(name, kToAdopt);
  Write("MARKED.FAX", kMarked);
  std::vector<std::string> words = {"short", WindowsPath(here_)};
  words.insert(words.end(), long_names.begin(), long_names.end());
  std::vector<std::string> short_names = LinesOf(Helper(words));
  ASSERT_EQ(short_names.size(), long_names.size());
  EXPECT_EQ(std::count(short_names.begin(), short_names.end(), "Fine long name.fax"), 0);
  std::set<std::string> found = {"MARKED.FAX"};
  for (std::string name : short_names) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    found.insert(name);
  }
  std::map<std::string, std::string> files = Snapshot();
  for (const std::string& name : long_names) files[name] = Adopted(files[name]);
  std::string blocks;
  for (const std::string& name : found) {
    blocks += name == "MARKED.FAX" ? MarkedBlock(name) : AdoptedBlock(name);
  }
  Check(Run({"/F=*.FAX"}), Report(" Checking *.FAX", blocks), "", 0, files);

  // The short name typed as the pattern reaches the long-named file.
  Fresh();
  Write("Fine long name.fax", kToAdopt);
  std::vector<std::string> again =
      LinesOf(Helper({"short", WindowsPath(here_), "Fine long name.fax"}));
  ASSERT_EQ(again.size(), 1U);
  EXPECT_EQ(again[0], short_names[0]);
  Check(Run({"/F=" + again[0]}), Report(" Checking " + again[0], AdoptedBlock(again[0])), "", 0,
        {{"Fine long name.fax", Adopted(kToAdopt)}});
}

// The journal names each file by its own long name, never by the short name that the report
// shows, which the volume may give another file later; undo finds it by that name.
TEST_F(WineRun, TheJournalNamesFilesByTheirLongNames) {
  Write("fax/Fine long name.fax", kToAdopt);
  const std::string fax = here_ + "/fax";
  const std::string journal = here_ + "/journal.txt";
  std::vector<std::string> short_name =
      LinesOf(Helper({"short", WindowsPath(fax), "Fine long name.fax"}));
  ASSERT_EQ(short_name.size(), 1U);
  ProgramResult run = RunProgram({"--journal", journal}, fax);
  EXPECT_EQ(run.out, Report(" Checking *.fax", AdoptedBlock(short_name[0])));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  std::string lines = dir_->Read("journal.txt");
  EXPECT_NE(lines.find("/fax/Fine%20long%20name.fax"), std::string::npos)
      << lines;  // blanks escaped
  EXPECT_EQ(lines.find(short_name[0]), std::string::npos) << lines;
  ProgramResult undo = RunProgram({"--undo", journal}, fax);
  EXPECT_TRUE(undo.out.ends_with("\r\n1 restored, 0 already undone, 0 left alone\r\n")) << undo.out;
  EXPECT_EQ(undo.exit_code, 0);
  EXPECT_EQ(dir_->Read("fax/Fine long name.fax"), kToAdopt);
}

// Names that someone may plant, with the C1 controls CSI, OSC and ST, reach standard error with
// those in hex; the typed pattern shows as the report shows it.
TEST_F(WineRun, NoNameSendsATerminalControl) {
  const std::string osc =
      "d\xC2\x9D"
      "0;title\xC2\x9C";
  const std::string csi = "\xC2\x9B.FAX";
  std::filesystem::create_directory(here_ + "/" + osc);
  for (const std::string& name : {csi, osc + "/A.FAX"}) {
    Write(name, kToAdopt);
    Helper({"readonly", WindowsPath(here_ + "/" + name)});
  }
  std::map<std::string, std::string> files = Snapshot();
  const std::string here = ProgramPath(here_);
  // The file with the CSI in its name is found under its short name, and named on standard
  // error by its own name, with the control written out.
  const struct {
    std::vector<std::string> words;
    int code;
    std::string err;
  } cases[] = {
      {{"/F=*.FAX"}, 75, here + "/\\xC2\\x9B.FAX: Path/File access error (error 75)\n"},
      {{"-C", osc},
       75,
       here + "/d\\xC2\\x9D0;title\\xC2\\x9C/A.FAX: Path/File access error (error 75)\n"},
      {{"/F=\xC3\xBC\xC3\x9F.FAX"}, 0, here + ": no file matches \xC3\xBC\xC3\x9F.FAX\n"},
  };
  for (const auto& c : cases) {
    std::string what = testing::PrintToString(c.words);
    ProgramResult result = Run(c.words);
    EXPECT_EQ(result.err, "vestralo: " + c.err) << what;
    EXPECT_EQ(result.exit_code, c.code) << what;
    EXPECT_EQ(Snapshot(), files) << what;
  }
  EXPECT_EQ(Run({"/F=\xC3\xBC\xC3\x9F.FAX"}).out, Report(" Checking \x81\xE1.FAX", ""));
}

// The command text becomes code page 866's bytes (Zhe is 86h), and the console shows each byte
// as its character there, so what was typed shows as typed; a redirected report keeps the
// bytes. Wine takes its code pages from the locale: ru_RU.UTF-8 has the OEM code page 866,
// made for the test alone (localedef into a directory of its own), so the machine's set of
// locales does not matter.
TEST_F(WineRun, ASingleByteOemCodePageShowsWhatWasTyped) {
  TempDir locales;
  std::string make =
      "localedef -i ru_RU -f UTF-8 '" + locales.path() + "/ru_RU.UTF-8' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  LaunchOptions russian;
  russian.environment = {"LOCPATH=" + locales.path(), "LC_ALL=ru_RU.UTF-8", "LANG=ru_RU.UTF-8"};
  const std::string zhe = "\xD0\x96";
  Write(zhe + ".FAX", kToAdopt);
  TerminalRun console({"-n", "/F=" + zhe + "*.FAX"}, here_, russian);
  EXPECT_EQ(console.Wait(), 0);
  EXPECT_TRUE(Shown(console).starts_with(
      Lines({"", " VESTRALO v0.01\xD1\x81", "", " Checking " + zhe + "*.FAX"})))
      << Shown(console);
  ProgramResult redirected = RunProgram({"-n", "/F=" + zhe + "*.FAX"}, here_, russian);
  EXPECT_TRUE(redirected.out.starts_with(BannerLines() + Lines({" Checking \x86*.FAX"})))
      << redirected.out;
  // Standard error shows the typed text as the report does, in UTF-8.
  ProgramResult unmatched = RunProgram({"/F=" + zhe + "*.ZZZ"}, here_, russian);
  EXPECT_EQ(unmatched.err,
            "vestralo: " + ProgramPath(here_) + ": no file matches " + zhe + "*.ZZZ\n");
}

// Wine reports a file's names as NumberOfLinks: a hard link planted at the journal's path (say
// to a file of another user's) gets no byte from the run, and its undo refuses it too.
TEST_F(WineRun, AJournalWithASecondNameIsRefused) {
  Write("FAX/A.FAX", kToAdopt);
  Write("victim.txt", "");
  std::filesystem::create_hard_link(here_ + "/victim.txt", here_ + "/journal.txt");
  const std::string journal = here_ + "/journal.txt";
  const std::string says =
      "the journal has more than one name (a hard link); copy it to give it one name";
  std::map<std::string, std::string> before = Snapshot();
  ProgramResult run = RunProgram({"--journal", journal}, here_ + "/FAX");
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(says + "; no file was touched\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.exit_code, 3);
  ProgramResult undo = Run({"--undo", journal});
  EXPECT_NE(undo.err.find(says + "; nothing was touched\n"), std::string::npos) << undo.err;
  EXPECT_EQ(undo.exit_code, 3);
  EXPECT_EQ(Snapshot(), before);
}

// A hard link planted under a fax name: rewriting it in place would change the file under its
// other name too, so its adoption is refused as a read-only file's is.
TEST_F(WineRun, AFileWithTwoNamesIsNotRewritten) {
  const struct {
    std::vector<std::string> words;
    std::string tail;
  } cases[] = {{{}, "2-D coded Fax, adopting"}, {{"-n"}, "2-D coded Fax, would be adopted"}};
  for (const auto& c : cases) {
    Fresh();
    Write("elsewhere/SYSTEM", kToAdopt);
    std::filesystem::create_directory(here_ + "/fax");
    std::filesystem::create_hard_link(here_ + "/elsewhere/SYSTEM", here_ + "/fax/A.FAX");
    Check(RunProgram(c.words, here_ + "/fax"),
          ErrorReport(" Checking *.fax", FileBlock("A.FAX", {"", c.tail}), 75),
          "vestralo: " + ProgramPath(here_ + "/fax/A.FAX") +
              ": Path/File access error (error 75): it has 2 names; copy it to give it one\n",
          75, {{"elsewhere/SYSTEM", kToAdopt}, {"fax/A.FAX", kToAdopt}},
          testing::PrintToString(c.words));
  }
}

// A walk over a tree of the prefix's own drive C: prints, directory by directory, what runs
// started in each directory print.
TEST_F(WineRun, TheWalkEqualsTheRunsStartedInEachDirectory) {
  const std::filesystem::path drive_c =
      std::filesystem::path(std::getenv("WINEPREFIX")) / "drive_c";
  std::filesystem::path root;
  for (unsigned n = static_cast<unsigned>(getpid());; ++n) {
    root = drive_c / ("vw" + std::to_string(n));
    if (std::filesystem::create_directory(root)) break;
  }
  struct Removed {
    std::filesystem::path path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{root};
  const std::string windows_root = "C:\\" + root.filename().string();
  const std::map<std::string, std::string> files = {
      {"A.FAX", kToAdopt},
      {"2026/JAN/B.FAX", kToAdopt},
      {"2026/JAN/M.FAX", kMarked},
      {"Faxes of J\xC3\xA4nner/C.FAX", kToAdopt},
      {"Long directory name/Long file name.fax", kToAdopt}};
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  std::filesystem::create_directory(root / "2026" / "FEB");
  auto read_all = [&root, &files] {
    std::map<std::string, std::string> now;
    for (const auto& entry : files) {
      std::ifstream file(root / entry.first, std::ios::binary);
      now[entry.first] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return now;
  };
  // Depth first, each directory before those in it, in byte order of the UTF-8 names: the
  // order of the relative paths' names.
  std::vector<std::vector<std::string>> order = {{}};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::relative(entry.path(), root)) {
      parts.push_back(part.string());
    }
    order.push_back(parts);
  }
  std::sort(order.begin(), order.end());
  std::string expected = BannerLines();
  for (const std::vector<std::string>& parts : order) {
    std::string directory = windows_root;
    std::string pattern_path;
    for (const std::string& part : parts) {
      directory += "\\" + part;
      pattern_path += part + "\\";
    }
    ProgramResult here = Run({"-n", "-C", directory});
    EXPECT_EQ(here.exit_code, 0) << directory;
    std::string body = here.out.substr(BannerLines().size());
    std::size_t summary_end = body.find("\r\n");
    std::string summary = body.substr(0, summary_end);
    std::string blocks = body.substr(summary_end + 2);
    blocks.resize(blocks.size() - EndLines().size());
    if (parts.empty()) {
      expected += summary + "\r\n" + blocks;
    } else if (!blocks.empty()) {
      expected += Lines({"", Replaced(summary, "*.fax", pattern_path + "*.fax")}) + blocks;
    }
  }
  expected += EndLines();
  const std::map<std::string, std::string> before = read_all();
  ProgramResult walk = Run({"-n", "-r", "-C", windows_root});
  EXPECT_EQ(walk.out, expected);
  EXPECT_EQ(walk.err, "");
  EXPECT_EQ(walk.exit_code, 0);
  EXPECT_NE(walk.out.find(" Checking Long directory name\\*.fax\r\n"), std::string::npos);
  EXPECT_EQ(read_all(), before);
  ProgramResult adopt = Run({"-r", "-k", "-C", windows_root});
  EXPECT_EQ(adopt.err, "");
  EXPECT_EQ(adopt.exit_code, 0);
  std::map<std::string, std::string> adopted = files;
  for (auto& entry : adopted) {
    if (entry.second != kMarked) entry.second = Adopted(entry.second);
  }
  EXPECT_EQ(read_all(), adopted);
}

// One Wine server for every run, with Wine's own services started apart from the runs' pipes:
// a server or a service that a run started would hold that run's standard output open for
// seconds after the run ended.
class WineServer : public testing::Environment {
 public:
  void SetUp() override {
    const std::string bin = std::filesystem::path(VESTRALO_EMULATOR).parent_path().string();
    server_ = fork();
    if (server_ == 0) {
      int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
      std::string server = bin + "/wineserver";
      execl(server.c_str(), server.c_str(), "--foreground", "--persistent", nullptr);
      _exit(127);
    }
    ASSERT_EQ(std::system((bin + "/wineboot </dev/null >/dev/null 2>&1").c_str()), 0);
  }
  void TearDown() override {
    const std::string bin = std::filesystem::path(VESTRALO_EMULATOR).parent_path().string();
    if (std::system((bin + "/wineserver --kill </dev/null >/dev/null 2>&1").c_str()) != 0) {
      ADD_FAILURE() << "wineserver --kill";
    }
    if (server_ > 0) waitpid(server_, nullptr, 0);
  }

 private:
  pid_t server_ = -1;
};

}  // namespace
}  // namespace vestralo::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new vestralo::test::WineServer);
  return RUN_ALL_TESTS();
}
