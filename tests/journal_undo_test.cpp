// What an undo obeys and what it tells: a journal that is not its user's alone is refused, a
// line that no adoption can have written or that is damaged is named and not obeyed, a file
// changed after the run keeps its later time, and a run or an undo killed part-way hides no
// edit and is finished by the next undo (a put-back failing at a call is journal_seam_test.cpp's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fax/journal_line.h"
#include "run/exit_status.h"
#include "run/undo_run.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/file_stamps.h"
#include "support/journal_files.h"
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The journal as the first version wrote it: its header, and no "after" lines.
void MakeFirstVersion(const std::string& journal) {
  std::vector<std::string> lines;
  for (const std::string& line : JournalLines(journal)) lines.push_back(line + "\n");
  WriteJournal(journal, kJournalHeaderFirst, lines);
}

// A moment of a traced program's run: a system call, judged with the program's memory at hand.
using Moment = std::function<bool(pid_t, const SystemCall&)>;

// Runs the program, holds it by ptrace at the first system call of the moment and kills it
// there with SIGKILL.
testing::AssertionResult KilledAt(const std::vector<std::string>& words,
                                  const std::string& directory, const Moment& moment) {
  LaunchOptions setup;
  setup.traced = true;
  ProgramProcess process(words, directory, setup);
  pid_t pid = process.child().pid();
  bool reached = false;
  process.child().HoldAt([&](const SystemCall& call) {
    reached = !StartsTheEnd(call) && moment(pid, call);
    return reached || StartsTheEnd(call);
  });
  if (!reached) return testing::AssertionFailure() << "the program ended before the moment";
  process.Signal(SIGKILL);
  int code = process.Wait().exit_code;
  if (code != 128 + SIGKILL) return testing::AssertionFailure() << "it ended with " << code;
  return testing::AssertionSuccess();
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
    EXPECT_EQ(ReadAll(at / "j"), c.bytes);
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
    EXPECT_EQ(ReadAll(at / "j"), bytes) << what;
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
    entry.size = c.size;
    entry.mtime = {1400000000, 0};
    // The time that the run's writes gave the file, as the run records it.
    AfterWrites after{entry.device, entry.inode, {1500000000, 7}};
    WriteJournal(dir / "j", kJournalHeader, {LineOf(entry), LineOf(after)});
    std::map<std::string, Held> before = HeldFiles(dir.path());
    ProgramResult undo = RunProgram({"--undo", dir / "j"}, "/");
    if (c.obeyed) {
      EXPECT_EQ(undo.out, Lines({"restored: " + (dir / "A.FAX")}) + UndoSummary(1, 0, 0)) << c.what;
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
  auto line = [&](const std::string& path, const std::string& file) {
    JournalEntry entry = EntryOfFile(dir / file, {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}});
    entry.host_path = path;
    return LineOf(entry);
  };
  std::string damaged = line(dir / "B.FAX", "B.FAX");
  damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == '0' ? '1' : '0';
  // The path's escape of the NUL is written by hand; the check sum is made to match.
  JournalEntry nul = EntryOfFile(dir / "C.FAX", {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}});
  nul.host_path = dir / "C.FAX~x";
  std::string nul_line = LineOf(nul);
  std::string body = nul_line.substr(0, nul_line.rfind(" crc="));
  body.replace(body.rfind("~x"), 2, "%00x");
  nul_line = WithCheckSum(body) + "\n";
  struct stat info = {};
  stat((dir / "B.FAX").c_str(), &info);
  std::string stray = LineOf(AfterWrites{info.st_dev, info.st_ino, {1, 0}});
  // A's own "after" line, but not right after A's line: it does not count as A's.
  stat((dir / "A.FAX").c_str(), &info);
  std::string late = LineOf(AfterWrites{info.st_dev, info.st_ino, {1, 0}});
  WriteJournal(dir / "j", kJournalHeader,
               {line(dir / "A.FAX", "A.FAX"), damaged, nul_line, stray, late});
  std::map<std::string, Held> before = HeldFiles(dir.path());

  ProgramResult undo = RunProgram({"--undo", dir / "j"}, "/");
  EXPECT_EQ(undo.out, Lines({"restored: " + (dir / "A.FAX")}) + UndoSummary(1, 0, 0));
  EXPECT_EQ(undo.err, Said(dir / "j", "line 3 is damaged and was not obeyed") +
                          Said(dir / "j", "line 4 is damaged and was not obeyed") +
                          Said(dir / "j", "line 5 follows no line of its file and was not obeyed") +
                          Said(dir / "j", "line 6 follows no line of its file and was not obeyed"));
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_EQ(dir.Read("A.FAX"), bytes);
  EXPECT_TRUE(HeldFiles(dir.path())["B.FAX"] == before["B.FAX"]);
  EXPECT_TRUE(HeldFiles(dir.path())["C.FAX"] == before["C.FAX"]);
}

// As root every file is within reach, so undo refuses a journal that another user owns or that
// its group or others may write: exit 3, one line that names the owner, nothing touched.
TEST(UndoJournal, AJournalNotTheUsersAloneIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to another user";
  struct Case {
    std::string what;
    uid_t owner;
    mode_t mode;
    std::string says;
  };
  const Case cases[] = {
      {"owned by nobody", 65534, 0600,
       "the journal belongs to nobody, not to the user who runs this undo; nothing was touched"},
      {"group-writable", 0, 0620,
       "the journal may be written by others than its owner root; chmod go-w JOURNAL makes it "
       "the owner's alone; nothing was touched"},
      {"writable by others", 0, 0602,
       "the journal may be written by others than its owner root; chmod go-w JOURNAL makes it "
       "the owner's alone; nothing was touched"},
  };
  for (const Case& c : cases) {
    for (bool dry_run : {false, true}) {
      TempDir dir;
      TempDir at;
      WriteMixedFaxFiles(dir.path());
      ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
      ASSERT_EQ(chown((at / "j").c_str(), c.owner, static_cast<gid_t>(-1)), 0);
      chmod((at / "j").c_str(), c.mode);
      std::map<std::string, Held> adopted = HeldFiles(dir.path());
      std::map<std::string, std::string> journal = at.Snapshot();
      std::vector<std::string> words = {"--undo", at / "j"};
      if (dry_run) words.insert(words.begin(), "-n");
      ProgramResult undo = RunProgram(words, "/");
      EXPECT_EQ(undo.out, "") << c.what;
      EXPECT_EQ(undo.err, Said(at / "j", WithJournalPath(c.says, at / "j"))) << c.what;
      EXPECT_EQ(undo.exit_code, 3) << c.what;
      EXPECT_TRUE(HeldFiles(dir.path()) == adopted) << c.what;
      EXPECT_EQ(at.Snapshot(), journal) << c.what;
    }
  }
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
  EXPECT_EQ(undo.out, Lines({"restored: " + (dir / "B.FAX"), time_left + ": " + (dir / "A.FAX")}) +
                          UndoSummary(2, 0, 0));
  EXPECT_EQ(undo.err, Said(dir / "A.FAX", time_left));
  EXPECT_EQ(undo.exit_code, 1);
  std::map<std::string, Held> after = HeldFiles(dir.path());
  EXPECT_EQ(after["A.FAX"].bytes, edited);
  EXPECT_FALSE(SameTime(after["A.FAX"].mtime, before["A.FAX"].mtime));
  EXPECT_TRUE(after["B.FAX"] == before["B.FAX"]);

  FileStamps stamps = StampsOf(dir / "A.FAX");
  ProgramResult again = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(again.out,
            Lines({"already undone: " + (dir / "B.FAX"), time_left + ": " + (dir / "A.FAX")}) +
                UndoSummary(1, 1, 0));
  EXPECT_EQ(again.err, Said(dir / "A.FAX", time_left));
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(HeldFiles(dir.path()) == after);
  EXPECT_EQ(StampsOf(dir / "A.FAX"), stamps);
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
  EXPECT_EQ(undo.out, Lines({"restored: " + (dir / "B.FAX"), "restored: " + (dir / "A.FAX")}) +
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
    std::string bytes = ReadAll(at / "j");
    if (header == kJournalHeaderFirst) {
      MakeFirstVersion(at / "j");
    } else {
      WriteJournal(at / "j", header, {bytes.substr(kJournalHeader.size())});
    }
    std::string journal = ReadAll(at / "j");
    ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
    EXPECT_TRUE(undo.out.ends_with(UndoSummary(static_cast<int>(adopted.size()), 0, 0))) << header;
    EXPECT_EQ(ReadAll(at / "j"), journal) << header;
    std::map<std::string, Held> after = HeldFiles(dir.path());
    if (header == kJournalHeaderSecond) {
      EXPECT_EQ(undo.err, "") << header;
      EXPECT_EQ(undo.exit_code, 0) << header;
      EXPECT_TRUE(after == before) << header;
      continue;
    }
    for (const std::string& name : adopted) {
      EXPECT_NE(undo.err.find(Said(dir / name,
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

// While the undo writes a file back, the journal is still locked: no run can append to it.
TEST(UndoJournal, TheJournalIsHeldWhileTheUndoWorks) {
  TempDir dir;
  TempDir at;
  dir.Write("A.FAX", std::string(40, 'x'));
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
  LaunchOptions setup;
  setup.traced = true;
  ProgramProcess process({"--undo", at / "j"}, "/", setup);
  ASSERT_TRUE(process.child().HoldAt(
      [](const SystemCall& call) { return call.number == SYS_pwrite64 || StartsTheEnd(call); }));
  int probe = open((at / "j").c_str(), O_RDONLY);
  EXPECT_EQ(flock(probe, LOCK_SH | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(probe);
  process.child().Release();
  ProgramResult undo = process.Wait();
  EXPECT_EQ(undo.exit_code, 0);
  EXPECT_EQ(dir.Read("A.FAX"), std::string(40, 'x'));
}

// The way back that a kill breaks, made for real: the run is held by ptrace at a chosen system
// call and killed there. Killed once A.FAX's time line is out (held as it opens the next
// file), with A.FAX edited afterwards: the edit's time stays, so that a backup that compares
// times still sees it. Killed in the moment between A.FAX's writes and that line: the journal
// holds no time of the run's writes, so the time stays too, and neither undo says "restored"
// alone or exits 0.
TEST(UndoJournal, AKilledRunNeverLetsTheUndoHideALaterEdit) {
  struct Case {
    std::string what;
    Moment moment;
    bool edited;
    std::string outcome;
  };
  const Case cases[] = {
      {"once the time line is out",
       [](pid_t pid, const SystemCall& call) {
         return call.number == SYS_openat && MemoryText(pid, call.arguments[1]) == "B.FAX";
       },
       true, "restored, time left (the file changed after the run)"},
      {"between the writes and the time line",
       [](pid_t pid, const SystemCall& call) {
         return call.number == SYS_write &&
                MemoryText(pid, call.arguments[1]).starts_with("after ");
       },
       false, "restored, time left (the journal holds no time of the run's writes)"},
  };
  const std::string plain(3000, 'p');
  for (const Case& c : cases) {
    TempDir dir;
    TempDir at;
    WriteWithTime(dir / "A.FAX", plain, 1577836800, 0);
    WriteWithTime(dir / "B.FAX", plain, 1577836801, 0);
    ASSERT_TRUE(KilledAt({"--journal", at / "j"}, dir.path(), c.moment)) << c.what;
    std::string edited = plain;
    if (c.edited) {
      std::fstream(dir / "A.FAX", std::ios::in | std::ios::out | std::ios::binary).seekp(99) << 'E';
      SetTime(dir / "A.FAX", {1600000000, 0});
      edited[99] = 'E';
    }

    ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
    EXPECT_EQ(undo.out, Lines({c.outcome + ": " + (dir / "A.FAX")}) + UndoSummary(1, 0, 0))
        << c.what;
    EXPECT_EQ(undo.err, Said(dir / "A.FAX", c.outcome)) << c.what;
    EXPECT_EQ(undo.exit_code, 1) << c.what;
    Held undone = HeldFiles(dir.path())["A.FAX"];
    EXPECT_EQ(undone.bytes, edited) << c.what;
    EXPECT_FALSE(SameTime(undone.mtime, {1577836800, 0})) << c.what;
    EXPECT_EQ(dir.Read("B.FAX"), plain) << c.what;
  }
}

// An undo killed part-way, for real: held by ptrace as it sets the old time (its writes and
// their time line are out), a second undo finishes exactly; held as it writes the time line,
// the second undo puts the bytes back but leaves the time, and says why.
TEST(UndoJournal, AnUndoKilledPartWayIsFinishedByTheNext) {
  struct Case {
    std::string what;
    Moment moment;
    std::string outcome;
  };
  const Case cases[] = {
      {"as it sets the old time",
       [](pid_t, const SystemCall& call) { return call.number == SYS_utimensat; }, "restored"},
      {"between its writes and its time line",
       [](pid_t pid, const SystemCall& call) {
         return call.number == SYS_write &&
                MemoryText(pid, call.arguments[1]).starts_with("undone ");
       },
       "restored, time left (an undo stopped before it recorded the time of its writes)"},
  };
  const std::string plain(3000, 'p');
  for (const Case& c : cases) {
    TempDir dir;
    TempDir at;
    WriteWithTime(dir / "A.FAX", plain, 1200000000, 5);
    Held before = HeldFiles(dir.path())["A.FAX"];
    ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0) << c.what;
    ASSERT_TRUE(PinTheTimeAfterTheRun(at / "j", dir / "A.FAX"));
    ASSERT_TRUE(KilledAt({"--undo", at / "j"}, "/", c.moment)) << c.what;
    EXPECT_EQ(dir.Read("A.FAX"), plain) << c.what;

    bool exact = c.outcome == "restored";
    ProgramResult again = RunProgram({"--undo", at / "j"}, "/");
    EXPECT_EQ(again.out, Lines({c.outcome + ": " + (dir / "A.FAX")}) + UndoSummary(1, 0, 0))
        << c.what;
    EXPECT_EQ(again.err, exact ? "" : Said(dir / "A.FAX", c.outcome)) << c.what;
    EXPECT_EQ(again.exit_code, exact ? 0 : 1) << c.what;
    Held held = HeldFiles(dir.path())["A.FAX"];
    EXPECT_EQ(held.bytes, plain) << c.what;
    EXPECT_EQ(held == before, exact) << c.what;
  }
}

// Paths that no adoption records, in lines that name the real file by its identity and carry
// the time that the run left, so that an undo obeying them would write: a path with "." or
// ".." in it or a doubled separator is not obeyed, and one of the other kind of host is named
// as that, not as damage.
TEST(UndoJournal, OnlyAPlainPathOfThisHostIsObeyed) {
  TempDir dir;
  std::string base = dir.path().substr(dir.path().rfind('/') + 1);
  const std::string not_plain = "names its file by a path that is not plain and was not obeyed";
  const std::pair<std::string, std::string> cases[] = {
      {dir.path() + "/../" + base + "/A.FAX", not_plain},
      {dir.path() + "/./A.FAX", not_plain},
      {"/" + dir.path() + "/A.FAX", not_plain},
      {dir.path() + "//A.FAX", not_plain},
      {"C:/FAX/A.FAX", "is from another kind of host and was not obeyed"},
      {"//server/fax/A.FAX", not_plain},
  };
  const std::string foreign = "is from another kind of host and was not obeyed";
  const std::string bytes(40, 'x');
  for (const auto& [path, says] : cases) {
    WriteWithTime(dir / "A.FAX", Adopted(bytes), 1500000000, 7);
    JournalEntry entry = EntryOfFile(dir / "A.FAX", {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}});
    entry.mtime = {1400000000, 0};
    entry.host_path = path;
    WriteJournal(dir / "j", kJournalHeader,
                 {LineOf(entry), LineOf(AfterWrites{entry.device, entry.inode, {1500000000, 7}})});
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
  EXPECT_EQ(undo.out, Lines({"restored: " + (dir / "A.FAX")}) + UndoSummary(1, 0, 0));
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
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, deep).exit_code, 0);
  ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(undo.out, Lines({"restored: " + (deep + "/A.FAX").substr(0, 255) + "..."}) +
                          UndoSummary(1, 0, 0));
  EXPECT_EQ(undo.exit_code, 0);
}

TEST(UndoJournal, AReportThatCannotBeWrittenIsSaid) {
  TempDir dir;
  TempDir at;
  dir.Write("A.FAX", std::string(40, 'x'));
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
  LaunchOptions setup;
  setup.stdout_path = "/dev/full";
  ProgramResult undo = RunProgram({"--undo", at / "j"}, "/", setup);
  EXPECT_EQ(undo.err,
            "vestralo: the report could not be written to standard output: No space left on "
            "device\n");
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_EQ(dir.Read("A.FAX"), std::string(40, 'x'));
}

}  // namespace
}  // namespace vestralo::test
