// What an undo does that only a Linux run can show: a journal that is not its user's alone is
// refused (as root, with another owner or mode), the journal stays locked while the undo works,
// and a run or an undo killed part-way by ptrace hides no edit and is finished by the next undo
// (a put-back failing at a call is journal_seam_test.cpp's; the cases of both hosts are
// both_hosts/undo_test.cpp's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "support/journal_files.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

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
