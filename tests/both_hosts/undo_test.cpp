// What an undo obeys and what it tells: a journal that is no journal or that a run cannot
// continue is refused, a line that no adoption can have written or that is damaged is named
// and not obeyed, a file changed after the run keeps its later time, and older journals still
// undo. On Linux against the Linux binary and under Wine against the exe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fax/journal_line.h"
#include "run/exit_status.h"
#include "support/fax_files.h"
#include "support/file_stamps.h"
#include "support/journal_files.h"
#include "support/program_host.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

// A journal of the user's own, mode 0600, holding the header and the lines.
void WriteJournal(const std::string& path, std::string_view header,
                  const std::vector<std::string>& lines) {
  std::string bytes(header);
  for (const std::string& line : lines) bytes += line;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  chmod(path.c_str(), 0600);
}

// The journal as the first version wrote it: its header, and no "after" lines.
void MakeFirstVersion(const std::string& journal) {
  std::vector<std::string> lines;
  for (const std::string& line : JournalLines(journal)) lines.push_back(line + "\n");
  WriteJournal(journal, kJournalHeaderFirst, lines);
}

TEST(UndoJournal, AJournalWithNothingToUndo) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string err;  // after the journal's path
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"the start of its first line", "vest", ""},
      {"its first line without the line end", "vestralo-journal 2", ""},
      {"its first line", std::string(kJournalHeader), ""},
      {"the first line of the first version", std::string(kJournalHeaderFirst), ""},
      {"a first line cut short", std::string(kJournalHeader) + "adopt dev=1 in",
       "line 2 was cut short, by a run that was stopped or a journal that could not be "
       "written whole, and is ignored"},
  };
  for (const Case& c : cases) {
    TempDir at;
    WriteJournal(at / "j", c.bytes, {});
    ProgramResult undo = RunProgram({"--undo", at / "j"}, at.path());
    EXPECT_EQ(undo.out, UndoSummary(0, 0, 0)) << c.what;
    EXPECT_EQ(undo.err, c.err.empty() ? "" : Said(at / "j", c.err)) << c.what;
    EXPECT_EQ(undo.exit_code, 0) << c.what;
    EXPECT_EQ(at.Snapshot(), (std::map<std::string, std::string>{{"j", c.bytes}})) << c.what;
  }
}

// A run appends only to a journal of its own version; the start of a first line is no journal.
TEST(UndoJournal, ARunRefusesAJournalItCannotContinue) {
  struct Case {
    std::string bytes;
    std::string says;
  };
  const Case cases[] = {
      {"vest", "this is not a vestralo journal; it was left as it is"},
      {std::string(kJournalHeaderFirst),
       "the journal was written by an earlier version of vestralo; undo it or start a new one"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir at;
    WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    WriteJournal(at / "j", c.bytes, {});
    ProgramResult run = RunProgram({"--journal", at / "j"}, dir.path());
    EXPECT_EQ(run.out, "") << c.bytes;
    EXPECT_EQ(run.err, Said(at / "j", c.says + "; no file was touched")) << c.bytes;
    EXPECT_EQ(run.exit_code, 3) << c.bytes;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << c.bytes;
    EXPECT_EQ(at.Read("j"), c.bytes);
  }
}

// An undo judges the first line before it reads on: what begins with no first line of any
// version, or with one longer than any, is no journal, and nothing in it is obeyed.
TEST(UndoJournal, WhatIsNoJournalIsNotUndone) {
  const std::string adopt = "adopt dev=1 ino=2\n";
  const std::string cases[] = {
      "hello\n" + std::string(kJournalHeader) + adopt,
      "vestralo-journal 9\n" + adopt,
      std::string(kJournalHeader.substr(0, kJournalHeader.size() - 1)) + " \n" + adopt,
      std::string(3 << 20, 'v'),
      std::string(kJournalHeader.size(), '\0'),
  };
  for (const std::string& bytes : cases) {
    std::string what = bytes.substr(0, 24);
    TempDir at;
    WriteJournal(at / "j", bytes, {});
    ProgramResult undo = RunProgram({"--undo", at / "j"}, at.path());
    EXPECT_EQ(undo.out, "") << what;
    EXPECT_EQ(undo.err, Said(at / "j", "this is not a vestralo journal; nothing was undone"))
        << what;
    EXPECT_EQ(undo.exit_code, kExitJournalUnusable) << what;
    EXPECT_EQ(at.Read("j"), bytes) << what;
  }
}

// Lines that a journal's writer could forge, each against a file that holds what the line says
// the run wrote, so that an undo that obeyed it would write. The last case is an adoption's own
// line, which is obeyed.
TEST(UndoJournal, ALineNoAdoptionCanHaveWrittenIsNotObeyed) {
  const std::string x40(40, 'x');
  struct Case {
    std::string what;
    std::string bytes;  // the file as the undo finds it
    std::int64_t size;  // the size that the line says the file had
    std::initializer_list<RecordedByte> recorded;
    bool obeyed = false;
  };
  const std::string short16 = std::string(12, 'x') + "\x04x\x02" + std::string(1, '\0');
  const Case cases[] = {
      {"position 1",
       Adopted("\x04" + x40.substr(1)),
       40,
       {{1, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}}},
      {"position 14", "", 40, {{14, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}}},
      {"a position past the header", "", 40, {{41, 0, 2}, {15, 'x', 2}, {16, 'x', 0}}},
      {"15 becoming 03h", "", 40, {{13, 'x', 4}, {15, 'x', 3}, {16, 'x', 0}}},
      {"16 becoming 01h", "", 40, {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 1}}},
      {"13 becoming 05h", "", 40, {{13, 'x', 5}, {15, 'x', 2}, {16, 'x', 0}}},
      {"13 rewritten from a digit", "", 40, {{13, '5', 4}, {15, 'x', 2}, {16, 'x', 0}}},
      {"15 twice", "", 40, {{15, 'x', 2}, {15, 'x', 2}, {16, 'x', 0}}},
      {"16 missing", "", 40, {{13, 'x', 4}, {15, 'x', 2}}},
      {"the size cut without 13", short16, 5, {{15, 0, 2}, {16, 0, 0}}},
      {"a byte recorded past the old end", short16, 14, {{13, 'x', 4}, {15, 'A', 2}, {16, 0, 0}}},
      {"an adoption's line", "", 40, {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string bytes = c.bytes;
    if (bytes.empty()) {
      // What the line's new bytes make of the 40 bytes.
      bytes = x40;
      for (const RecordedByte& recorded : c.recorded) {
        auto at = static_cast<std::size_t>(recorded.position - 1);
        if (at >= bytes.size()) bytes.resize(at + 1, '\0');
        bytes[at] = static_cast<char>(recorded.new_byte);
      }
    }
    WriteWithTime(dir / "A.FAX", bytes, 1500000000, 7);
    JournalEntry entry = EntryOfFile(dir / "A.FAX", c.recorded);
    // The time that the run's writes gave the file, as the run records it.
    AfterWrites after{entry.device, entry.inode, entry.mtime};
    entry.size = c.size;
    entry.mtime = {1400000000, 0};
    WriteJournal(dir / "j", kJournalHeader, {LineOf(entry), LineOf(after)});
    std::map<std::string, Held> before = HeldFiles(dir.path());
    ProgramResult undo = RunProgram({"--undo", dir / "j"}, "/");
    if (c.obeyed) {
      EXPECT_EQ(undo.out, Lines({"restored: " + ProgramPath(dir / "A.FAX")}) + UndoSummary(1, 0, 0))
          << c.what;
      EXPECT_EQ(undo.err, "") << c.what;
      EXPECT_EQ(undo.exit_code, 0) << c.what;
      EXPECT_EQ(dir.Read("A.FAX"), x40) << c.what;
      continue;
    }
    EXPECT_EQ(undo.out, UndoSummary(0, 0, 0)) << c.what;
    EXPECT_EQ(undo.err,
              Said(dir / "j", "line 2 is not one that an adoption writes and was not obeyed"))
        << c.what;
    EXPECT_EQ(undo.exit_code, 1) << c.what;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << c.what;
  }
}

// A whole line whose check sum fails is damaged, not cut short; a path with a NUL in it would
// name another file; an "after" line must follow its file's line.
TEST(UndoJournal, DamagedAndStrayLinesAreNamedAndNotObeyed) {
  TempDir dir;
  const std::string bytes(40, 'x');
  for (const char* name : {"A.FAX", "B.FAX", "C.FAX"}) dir.Write(name, Adopted(bytes));
  auto line = [&](const std::string& file) {
    return LineOf(EntryOfFile(dir / file, {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}}));
  };
  std::string damaged = line("B.FAX");
  damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == '0' ? '1' : '0';
  // The path's escape of the NUL is written by hand; the check sum is made to match.
  JournalEntry nul = EntryOfFile(dir / "C.FAX", {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}});
  nul.host_path = ProgramPath(dir / "C.FAX~x");
  std::string nul_line = LineOf(nul);
  std::string body = nul_line.substr(0, nul_line.rfind(" crc="));
  body.replace(body.rfind("~x"), 2, "%00x");
  nul_line = WithCheckSum(body) + "\n";
  JournalEntry b = EntryOfFile(dir / "B.FAX", {});
  std::string stray = LineOf(AfterWrites{b.device, b.inode, {1, 0}});
  // A's own "after" line, but not right after A's line: it does not count as A's.
  JournalEntry a = EntryOfFile(dir / "A.FAX", {});
  std::string late = LineOf(AfterWrites{a.device, a.inode, {1, 0}});
  WriteJournal(dir / "j", kJournalHeader, {line("A.FAX"), damaged, nul_line, stray, late});
  std::map<std::string, Held> before = HeldFiles(dir.path());

  ProgramResult undo = RunProgram({"--undo", dir / "j"}, "/");
  EXPECT_EQ(undo.out, Lines({"restored: " + ProgramPath(dir / "A.FAX")}) + UndoSummary(1, 0, 0));
  EXPECT_EQ(undo.err, Said(dir / "j", "line 3 is damaged and was not obeyed") +
                          Said(dir / "j", "line 4 is damaged and was not obeyed") +
                          Said(dir / "j", "line 5 follows no line of its file and was not obeyed") +
                          Said(dir / "j", "line 6 follows no line of its file and was not obeyed"));
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_EQ(dir.Read("A.FAX"), bytes);
  EXPECT_TRUE(HeldFiles(dir.path())["B.FAX"] == before["B.FAX"]);
  EXPECT_TRUE(HeldFiles(dir.path())["C.FAX"] == before["C.FAX"]);
}

// A file edited after the run gets its old header bytes back but keeps a time of its own, so
// that a backup comparing times still sees the edit; a second undo says so again and writes
// nothing. The other file gets its old time back.
TEST(UndoJournal, AFileEditedAfterTheRunKeepsItsLaterTime) {
  TempDir dir;
  TempDir at;
  const std::string plain(3000, 'p');
  std::map<std::string, Held> before = WritePlainAAndB(dir.path());
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
  ASSERT_TRUE(PinTheTimeAfterTheRun(at / "j", dir / "A.FAX"));
  std::fstream(dir / "A.FAX", std::ios::in | std::ios::out | std::ios::binary).seekp(99) << 'E';
  SetTime(dir / "A.FAX", {1300000000, 0});
  std::string edited = plain;
  edited[99] = 'E';

  const std::string time_left = "restored, time left (the file changed after the run)";
  ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(undo.out, Lines({"restored: " + ProgramPath(dir / "B.FAX"),
                             time_left + ": " + ProgramPath(dir / "A.FAX")}) +
                          UndoSummary(2, 0, 0));
  EXPECT_EQ(undo.err, Said(ProgramPath(dir / "A.FAX"), time_left));
  EXPECT_EQ(undo.exit_code, 1);
  std::map<std::string, Held> after = HeldFiles(dir.path());
  EXPECT_EQ(after["A.FAX"].bytes, edited);
  EXPECT_FALSE(SameTime(after["A.FAX"].mtime, before["A.FAX"].mtime));
  EXPECT_TRUE(after["B.FAX"] == before["B.FAX"]);

  FileStamps stamps = StampsOf(dir / "A.FAX");
  ProgramResult again = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(again.out, Lines({"already undone: " + ProgramPath(dir / "B.FAX"),
                              time_left + ": " + ProgramPath(dir / "A.FAX")}) +
                           UndoSummary(1, 1, 0));
  EXPECT_EQ(again.err, Said(ProgramPath(dir / "A.FAX"), time_left));
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(HeldFiles(dir.path()) == after);
  EXPECT_EQ(StampsAfterReading(dir / "A.FAX", stamps), stamps);
}

// "Already undone" takes both the old time and the old bytes: a file given its old time back
// by hand still holds the run's bytes, and one whose old bytes came back with the time the run
// left still needs its old time.
TEST(UndoJournal, AlreadyUndoneTakesTheOldTimeAndTheOldBytes) {
  TempDir dir;
  TempDir at;
  const std::string plain(3000, 'p');
  std::map<std::string, Held> before = WritePlainAAndB(dir.path());
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
  SetTime(dir / "A.FAX", before["A.FAX"].mtime);
  struct stat run_left = {};
  stat((dir / "B.FAX").c_str(), &run_left);
  std::fstream(dir / "B.FAX", std::ios::in | std::ios::out | std::ios::binary).seekp(12)
      << plain.substr(12, 4);
  SetTime(dir / "B.FAX", run_left.st_mtim);

  ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(undo.out, Lines({"restored: " + ProgramPath(dir / "B.FAX"),
                             "restored: " + ProgramPath(dir / "A.FAX")}) +
                          UndoSummary(2, 0, 0));
  EXPECT_EQ(undo.exit_code, 0);
  EXPECT_TRUE(HeldFiles(dir.path()) == before);
}

// Older journals still undo, and get no line of the undo's: the second version's as exactly as
// this one's, the first version's, which holds no time after the writes, with every file's
// bytes back and its time left, since nothing tells the run's time from a later edit's.
TEST(UndoJournal, JournalsOfEarlierVersionsStillUndo) {
  for (std::string_view header : {kJournalHeaderSecond, kJournalHeaderFirst}) {
    TempDir dir;
    TempDir at;
    std::vector<std::string> adopted = WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
    std::string bytes = at.Read("j");
    if (header == kJournalHeaderFirst) {
      MakeFirstVersion(at / "j");
    } else {
      WriteJournal(at / "j", header, {bytes.substr(kJournalHeader.size())});
    }
    std::string journal = at.Read("j");
    ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
    EXPECT_TRUE(undo.out.ends_with(UndoSummary(static_cast<int>(adopted.size()), 0, 0))) << header;
    EXPECT_EQ(at.Read("j"), journal) << header;
    std::map<std::string, Held> after = HeldFiles(dir.path());
    if (header == kJournalHeaderSecond) {
      EXPECT_EQ(undo.err, "") << header;
      EXPECT_EQ(undo.exit_code, 0) << header;
      EXPECT_TRUE(after == before) << header;
      continue;
    }
    for (const std::string& name : adopted) {
      EXPECT_NE(undo.err.find(Said(ProgramPath(dir / name),
                                   "restored, time left (the journal holds no time "
                                   "of the run's writes)")),
                std::string::npos)
          << name;
      EXPECT_EQ(after[name].bytes, before[name].bytes) << name;
      EXPECT_FALSE(SameTime(after[name].mtime, before[name].mtime)) << name;
    }
    EXPECT_EQ(std::count(undo.err.begin(), undo.err.end(), '\n'),
              static_cast<std::ptrdiff_t>(adopted.size()));
    EXPECT_EQ(undo.exit_code, 1);
  }
}

// A later run over a directory that holds an earlier run's journal passes it over as no fax,
// and the undo then still puts every file back.
TEST(UndoJournal, ALaterRunLeavesAnEarlierJournalAndTheUndoStillWorks) {
  TempDir dir;
  TempDir plain;
  WriteMixedFaxFiles(dir.path());
  std::map<std::string, Held> before = HeldFiles(dir.path());
  ASSERT_EQ(RunProgram({"/F=*.*", "--journal", "J.FAX"}, dir.path()).exit_code, 0);
  std::string journal = dir.Read("J.FAX");
  // The same directory with a file of zeros, which is no 2-D coded fax, for the journal.
  for (const auto& [name, held] : HeldFiles(dir.path())) plain.Write(name, held.bytes);
  plain.Write("J.FAX", std::string(journal.size(), '\0'));
  ProgramResult expected = RunProgram({"/F=*.*"}, plain.path());

  ProgramResult later = RunProgram({"/F=*.*"}, dir.path());
  EXPECT_EQ(later.out, expected.out);
  EXPECT_EQ(later.exit_code, 0);
  EXPECT_EQ(dir.Read("J.FAX"), journal);

  ProgramResult undo = RunProgram({"--undo", dir / "J.FAX"}, "/");
  EXPECT_EQ(undo.err, "");
  EXPECT_EQ(undo.exit_code, 0);
  std::map<std::string, Held> after = HeldFiles(dir.path());
  after.erase("J.FAX");
  EXPECT_TRUE(after == before);
}

// Paths that no adoption records, in lines that name the real file by its identity and carry
// the time that the run left, so that an undo obeying them would write: a path with "." or
// ".." in it or a doubled separator is not obeyed, and one of the other kind of host is named
// as that, not as damage.
TEST(UndoJournal, OnlyAPlainPathOfThisHostIsObeyed) {
  TempDir dir;
  std::string base = dir.path().substr(dir.path().rfind('/') + 1);
  const std::string here = ProgramPath(dir.path());
  const std::string not_plain = "names its file by a path that is not plain and was not obeyed";
  const std::string foreign = "is from another kind of host and was not obeyed";
  const std::pair<std::string, std::string> cases[] = {
      {here + "/../" + base + "/A.FAX", not_plain},
      {here + "/./A.FAX", not_plain},
      {ProgramPath("/" + dir.path()) + "/A.FAX", not_plain},
      {here + "//A.FAX", not_plain},
      // Each host's own forms. On Windows the Linux path is the other kind of host's, though it
      // names the very file from the current drive's root; and there "//server/share/" is a
      // root, not a doubled separator, while "\" separates names too.
      {kProgramOnWindows ? dir.path() + "/A.FAX" : "C:/FAX/A.FAX", foreign},
      {kProgramOnWindows ? here + "\\.\\A.FAX" : "//server/fax/A.FAX", not_plain},
  };
  const std::string bytes(40, 'x');
  for (const auto& [path, says] : cases) {
    WriteWithTime(dir / "A.FAX", Adopted(bytes), 1500000000, 7);
    JournalEntry entry = EntryOfFile(dir / "A.FAX", {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}});
    AfterWrites after{entry.device, entry.inode, entry.mtime};
    entry.mtime = {1400000000, 0};
    entry.host_path = path;
    WriteJournal(dir / "j", kJournalHeader, {LineOf(entry), LineOf(after)});
    std::map<std::string, Held> before = HeldFiles(dir.path());
    ProgramResult undo = RunProgram({"--undo", dir / "j"}, "/");
    EXPECT_EQ(undo.out, UndoSummary(0, 0, 0)) << path;
    std::string err = Said(dir / "j", "line 2 " + says);
    // The time line of a file of the other kind of host is that host's too.
    if (says == foreign) err += Said(dir / "j", "line 3 " + says);
    EXPECT_EQ(undo.err, err) << path;
    EXPECT_EQ(undo.exit_code, 1) << path;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << path;
  }
}

// A journal with a file's lines and then 256 MiB of zeros, as a crash can leave one (a sparse
// file): the zeros are damage, not a line cut short; the file is put back, and the undo's
// memory does not grow with the journal's bytes.
TEST(UndoJournal, ZerosAreDamageAndTheJournalIsReadLineByLine) {
  TempDir dir;
  TempDir at;
  const std::string plain(3000, 'p');
  WriteWithTime(dir / "A.FAX", plain, 1200000000, 5);
  std::map<std::string, Held> before = HeldFiles(dir.path());
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
  constexpr std::uintmax_t kZeros = std::uintmax_t{256} << 20;
  std::filesystem::resize_file(at / "j", std::filesystem::file_size(at / "j") + kZeros);
  ProgramProcess process({"--undo", at / "j"}, "/");
  ProgramResult undo = process.Wait();
  EXPECT_EQ(undo.out, Lines({"restored: " + ProgramPath(dir / "A.FAX")}) + UndoSummary(1, 0, 0));
  EXPECT_EQ(undo.err, Said(at / "j", "line 4 is damaged and was not obeyed"));
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_TRUE(HeldFiles(dir.path()) == before);
  EXPECT_LT(process.peak_rss_kib(), 128 * 1024);
}

// A path past 255 bytes is cut there in the undo's report, as on standard error.
TEST(UndoJournal, ALongPathIsCutInTheReport) {
  TempDir top;
  TempDir at;
  std::string deep = top / (std::string(200, 'd') + "/" + std::string(100, 'e'));
  std::filesystem::create_directories(deep);
  WriteWithTime(deep + "/A.FAX", std::string(3000, 'p'), 1200000000, 5);
  // Entered with -C: Wine starts no program in a directory whose path is that long.
  ASSERT_EQ(RunProgram({"-C", deep, "--journal", at / "j"}, "/").exit_code, 0);
  ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(undo.out, Lines({"restored: " + ProgramPath(deep + "/A.FAX").substr(0, 255) + "..."}) +
                          UndoSummary(1, 0, 0));
  EXPECT_EQ(undo.exit_code, 0);
}

}  // namespace
}  // namespace vestralo::test
