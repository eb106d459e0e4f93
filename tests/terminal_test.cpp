// The program on a terminal: the report in UTF-8 with CR LF line ends and the wrap at column 80,
// the break with its key prompt, and the terminal left as the program found it.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "support/program_run.h"
#include "support/terminal_run.h"

namespace vestralo::test {
namespace {

// The banner's last byte, E1h, is the code page 437 sharp s, shown as U+00DF.
const std::string kScreenHead = Lines({"", " VESTRALO v0.01\xC3\x9F", ""});
const std::string kNoMatch = EndLines();
const std::string kPrompt = "\r\nHit any key to return to system";

// Bytes below 20h and 7Fh that reach the terminal other than as the CR LF of a line end.
std::string RawControlBytes(const std::string& shown) {
  std::string raw;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 2, "\r\n") == 0) {
      ++i;
    } else if (static_cast<unsigned char>(shown[i]) < 0x20 || shown[i] == '\x7F') {
      raw += shown[i];
    }
  }
  return raw;
}

std::string Repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Terminal, ReportIsShownInUtf8WithCrLfLineEnds) {
  TempDir dir;
  dir.Write("A.FAX", std::string(14, 'x') + "\x02" + "rest");
  // Whether or not the terminal turns LF into CR LF itself, it receives CR LF once.
  for (bool adds_cr : {true, false}) {
    LaunchOptions setup;
    setup.terminal_adds_cr = adds_cr;
    TerminalRun run({}, dir.path(), setup);
    EXPECT_EQ(run.Wait(), 0) << adds_cr;
    EXPECT_EQ(WithoutTotals(run.shown()), kScreenHead +
                                              Lines({" Checking *.fax", "", " Checking A.FAX",
                                                     " 2-D coded Fax with 2-D-Header, skipped"}) +
                                              kNoMatch)
        << adds_cr;
  }
}

TEST(Terminal, ControlBytesFromTheCommandLineShowAsGlyphs) {
  TempDir dir;
  {
    TerminalRun run({"/F=A\x01"
                     "B"},
                    dir.path());
    EXPECT_EQ(run.Wait(), 64);
    EXPECT_EQ(run.shown(), kScreenHead +
                               Lines({" Checking A\xE2\x98\xBA"
                                      "B"}) +
                               ErrorLine(64) +
                               Lines({"vestralo: Bad file name (error 64): the pattern "
                                      "A\xE2\x98\xBA"
                                      "B cannot hold byte 2 (01h)"}));
  }
  struct Case {
    char byte;
    std::string glyph;
  } cases[] = {
      {'\x07', "\xE2\x80\xA2"},  // bell: U+2022 bullet
      {'\x08', "\xE2\x97\x98"},  // backspace: U+25D8 inverse bullet
      {'\x09', "\xE2\x97\x8B"},  // tab: U+25CB white circle
      {'\x0A', "\xE2\x97\x99"},  // line feed: U+25D9 inverse white circle
      {'\x0C', "\xE2\x99\x80"},  // form feed: U+2640 female sign
      {'\x1B', "\xE2\x86\x90"},  // escape: U+2190 leftwards arrow
      {'\x7F', "\xE2\x8C\x82"},  // delete: U+2302 house
  };
  for (const Case& c : cases) {
    // Whether the pattern may hold the byte is the search's business, not the terminal's.
    TerminalRun run({std::string("/F=A") + c.byte + "B"}, dir.path());
    run.Wait();
    EXPECT_NE(run.shown().find(" Checking A" + c.glyph + "B\r\n"), std::string::npos)
        << testing::PrintToString(run.shown());
    EXPECT_EQ(RawControlBytes(run.shown()), "") << int{c.byte};
  }
}

TEST(Terminal, ItemsPastColumn80WrapOntoTheNextRow) {
  std::string smiles(300, '\x01');
  std::string smile = "\xE2\x98\xBA";
  struct Case {
    std::string what;
    std::string pattern;
    std::vector<std::string> rows;  // the summary line's rows
    int code;                       // 0: no file matches; 64: the pattern is refused
  } cases[] = {
      {"fills the row", std::string(70, 'B'), {" Checking " + std::string(70, 'B')}, 0},
      {"one column over: a line end first",
       std::string(71, 'B'),
       {" Checking ", std::string(71, 'B')},
       0},
      {"a whole row and its line end advance one row",
       std::string(80, 'B'),
       {" Checking ", std::string(80, 'B')},
       0},
      {"the 81st character starts the next row",
       std::string(100, 'B'),
       {" Checking ", std::string(80, 'B'), std::string(20, 'B')},
       0},
      {"two wraps",
       std::string(170, 'B'),
       {" Checking ", std::string(80, 'B'), std::string(80, 'B'), std::string(10, 'B')},
       0},
      {"a glyph takes one column, whatever its UTF-8 length",
       smiles.substr(0, 70),
       {" Checking " + Repeated(smile, 70)},
       64},
      {"glyphs wrap by columns",
       smiles.substr(0, 100),
       {" Checking ", Repeated(smile, 80), Repeated(smile, 20)},
       64},
  };
  TempDir dir;
  std::string real = std::filesystem::canonical(dir.path());
  for (const Case& c : cases) {
    TerminalRun run({"/F=" + c.pattern}, dir.path());
    EXPECT_EQ(run.Wait(), c.code) << c.what;
    // Standard error shares the terminal; its line is not wrapped, and shows the pattern as the
    // report does.
    std::string said;
    for (char byte : c.pattern) said += byte == '\x01' ? smile : std::string(1, byte);
    std::string tail = c.code == 0
                           ? Lines({"vestralo: " + real + ": no file matches " + said}) + kNoMatch
                           : ErrorLine(64) + Lines({"vestralo: Bad file name (error 64): "
                                                    "the pattern " +
                                                    said + " cannot hold byte 1 (01h)"});
    EXPECT_EQ(run.shown(), kScreenHead + Lines(c.rows) + tail) << c.what;
  }
}

TEST(Terminal, DryRunSaysWouldBeAdoptedAndWritesNothing) {
  TempDir dir;
  dir.Write("A.FAX", std::string(1200, 'x'));
  TerminalRun run({"-n"}, dir.path());
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(WithoutTotals(run.shown()), kScreenHead +
                                            Lines({" Checking *.fax", "", " Checking A.FAX", "..",
                                                   "2-D coded Fax, would be adopted"}) +
                                            kNoMatch);
  EXPECT_EQ(dir.Read("A.FAX"), std::string(1200, 'x'));
}

// Runs over a directory large enough that a break sent once the first file's line is out lands
// well before the run's end: 3000 files of 30000 zero bytes, none of them adopted, so every test
// finds them as they were.
class TerminalBreak : public testing::Test {
 protected:
  static constexpr int kFiles = 3000;

  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    for (int i = 0; i < kFiles; ++i) {
      std::string name = FileName(i);
      dir_->Write(name, "");
      std::filesystem::resize_file(*dir_ / name, 30000);
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.FAX", i);
    return name;
  }

  // The whole report of an uninterrupted run, with the banner's last byte as the output shows it.
  static std::string Report(const std::string& head) {
    std::string report = head + Lines({" Checking *.fax"});
    for (int i = 0; i < kFiles; ++i) {
      report +=
          Lines({"", " Checking " + FileName(i), std::string(50, '.'), " Not a 2-D coded Fax"});
    }
    return report + kNoMatch;
  }

  static inline std::unique_ptr<TempDir> dir_;
};

std::string Tail(const std::string& text) {
  return testing::PrintToString(text.substr(text.size() - std::min<std::size_t>(text.size(), 200)));
}

// "*Break*" stands right after some point of the report, with nothing added before it, and is
// followed by exactly `after`.
testing::AssertionResult BreaksTheReport(const std::string& shown, const std::string& report,
                                         const std::string& after) {
  std::size_t at = shown.find("*Break*");
  if (at == std::string::npos) return testing::AssertionFailure() << "no *Break*: " << Tail(shown);
  if (at > report.size() || report.compare(0, at, shown, 0, at) != 0) {
    return testing::AssertionFailure()
           << "not the report before *Break*: " << Tail(shown.substr(0, at));
  }
  if (shown.substr(at) != "*Break*" + after) {
    return testing::AssertionFailure() << "from *Break* on: " << Tail(shown.substr(at));
  }
  return testing::AssertionSuccess();
}

TEST_F(TerminalBreak, BreakAsksForAKeyAndPutsTheTerminalBack) {
  TerminalRun run({}, dir_->path());
  termios before = run.Settings();
  ASSERT_TRUE(run.WaitForShown(" Checking F0000.FAX"));
  run.Interrupt();
  ASSERT_TRUE(run.WaitForShown(kPrompt)) << Tail(run.shown());
  ASSERT_TRUE(run.WaitForKeyRead());
  EXPECT_EQ(run.Settings().c_lflag & ECHO, 0u);
  EXPECT_TRUE(BreaksTheReport(run.shown(), Report(kScreenHead), kPrompt));
  run.Type("k");
  EXPECT_EQ(run.Wait(), 0);
  // The key is not echoed: only the line end follows the prompt.
  EXPECT_TRUE(BreaksTheReport(WithoutTotals(run.shown()), Report(kScreenHead), kPrompt + "\r\n"));
  termios after = run.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
}

TEST_F(TerminalBreak, KeysTypedBeforeThePromptDoNotAnswerIt) {
  TerminalRun run({}, dir_->path());
  ASSERT_TRUE(run.WaitForShown(" Checking F0000.FAX"));
  run.Type("qqq\r");
  run.Interrupt();
  ASSERT_TRUE(run.WaitForShown(kPrompt)) << Tail(run.shown());
  // Type-ahead that answered the prompt would end the run before the program sleeps in its read.
  ASSERT_TRUE(run.WaitForKeyWait()) << "a key typed before the prompt ended the wait";
  run.Type("k");
  EXPECT_EQ(run.Wait(), 0);
}

bool IsThePause(const SystemCall& call) {
  return call.number == SYS_clock_nanosleep || call.number == SYS_nanosleep;
}

TEST_F(TerminalBreak, KeysTypedDuringThePauseDoNotAnswerThePrompt) {
  // The program is held at its system calls, so the keys are typed at the pause's start or its
  // end, just before the program discards what was typed, however fast the machine is.
  for (bool at_the_end : {false, true}) {
    std::string what = at_the_end ? "at the pause's end" : "at the pause's start";
    LaunchOptions setup;
    setup.traced = true;
    TerminalRun run({}, dir_->path(), setup);
    ASSERT_TRUE(run.HoldAt([&](const SystemCall&) {
      return run.shown().find(" Checking F0000.FAX") != std::string::npos;
    })) << what;
    run.Interrupt();
    ASSERT_TRUE(run.HoldAt(IsThePause)) << what;
    // The system call after the pause: the program has slept and is yet to discard the keys.
    if (at_the_end) {
      ASSERT_TRUE(run.HoldAt([](const SystemCall&) { return true; })) << what;
    }
    ASSERT_TRUE(run.WaitForShown(kPrompt)) << what << ": " << Tail(run.shown());
    run.Type("qqq\r");
    // The terminal echoes the keys once it has taken them in; only then can the program
    // discard them.
    ASSERT_TRUE(run.WaitForShown(kPrompt + "qqq\r\n")) << what << ": " << Tail(run.shown());
    run.child().Release();
    // Keys that answered the prompt would end the run before the program sleeps in its read.
    ASSERT_TRUE(run.WaitForKeyWait()) << what << ": a key typed during the pause ended the wait";
    run.Type("k");
    EXPECT_EQ(run.Wait(), 0) << what;
    // The key that answers the prompt is not echoed.
    EXPECT_TRUE(
        BreaksTheReport(WithoutTotals(run.shown()), Report(kScreenHead), kPrompt + "qqq\r\n\r\n"))
        << what;
  }
}

TEST_F(TerminalBreak, WithInputRedirectedTheRunEndsAtTheBreak) {
  LaunchOptions setup;
  setup.stdin_path = "/dev/null";
  TerminalRun run({}, dir_->path(), setup);
  // Held output reaches the terminal while the run goes on, not only at its end.
  ASSERT_TRUE(run.WaitForShown(" Checking F0000.FAX"));
  EXPECT_FALSE(run.ended());
  run.Interrupt();
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(BreaksTheReport(WithoutTotals(run.shown()), Report(kScreenHead), ""));
}

TEST_F(TerminalBreak, WithOutputRedirectedTheFileGetsTheBreakAndNoPrompt) {
  TempDir out;
  LaunchOptions setup;
  setup.stdout_path = out / "report.txt";
  // Nothing slows a run that writes to a file, so the program is held at its system calls until
  // the file shows the first file's line: the break falls well before the run's end.
  setup.traced = true;
  TerminalRun run({}, dir_->path(), setup);
  ASSERT_TRUE(run.HoldAt([&](const SystemCall&) {
    return out.Read("report.txt").find(" Checking F0000.FAX") != std::string::npos;
  }));
  run.Interrupt();
  run.child().Release();
  EXPECT_EQ(run.Wait(), 0);
  // Standard error, the terminal, shows the progress line while the report goes to the file,
  // and the totals once it is rubbed out.
  std::string totals;
  EXPECT_EQ(WithoutTotals(WithoutProgress(run.shown()), &totals), "");
  EXPECT_NE(totals, "");
  EXPECT_TRUE(BreaksTheReport(out.Read("report.txt"), Report(BannerLines()), ""));
}

}  // namespace
}  // namespace vestralo::test
