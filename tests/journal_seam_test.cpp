// The journal and the undo failing at a call through the platform seam, against the host's own
// platform: the POSIX one on Linux, the Windows one under Wine. Each case names the host error
// and its words as each host has them; the outcome is the same on both. The journal tests that
// need the program's process, libfiu, links or POSIX modes are the Linux build's
// (journal_failures_test.cpp, journal_undo_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "fax/journal_line.h"
#include "run/exit_status.h"
#include "run/run_driver.h"
#include "run/run_options.h"
#include "run/undo_run.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/host_platform.h"
#include "support/journal_files.h"
#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {
namespace {

// The host's words for the errors that the cases give.
const std::string kIoErrorWords = VESTRALO_HOST_WORDS("Input/output error", "General failure");
const std::string kNoSpaceWords = VESTRALO_HOST_WORDS("No space left on device", "Disk full");
const std::string kTooLargeWords = VESTRALO_HOST_WORDS("File too large", "error 223");
const std::string kNotPermittedWords =
    VESTRALO_HOST_WORDS("Operation not permitted", "Privilege not held");

// A run over the directory that writes the journal, as the undo then reads it: its exit code.
int RunWithJournal(const TempDir& dir, const std::string& journal) {
  FaultPlatform platform(dir.path());
  RunOptions options;
  options.journal = journal;
  return vestralo::RunProgram(platform, "", options);
}

// The first line is read by the one open of the run and the undo: where that read fails, the
// run cannot use the journal and the undo cannot read it, and neither touches a file.
TEST(JournalSeam, AFirstLineThatCannotBeReadStopsTheRunAndTheUndo) {
  TempDir dir;
  TempDir at;
  dir.Write("A.FAX", std::string(40, 'x'));
  ASSERT_EQ(RunWithJournal(dir, at / "j"), 0);
  std::map<std::string, Held> before = HeldFiles(dir.path());
  std::string journal = at.Read("j");

  FaultPlatform run_platform(dir.path());
  run_platform.faults = {{Call::ReadAt, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)}};
  RunOptions options;
  options.journal = at / "j";
  EXPECT_EQ(vestralo::RunProgram(run_platform, "", options), kExitJournalUnusable);
  EXPECT_EQ(run_platform.err, Said(at / "j", "the journal cannot be used: " + kIoErrorWords +
                                                 "; no file was touched"));

  FaultPlatform undo_platform("/");
  undo_platform.faults = {{Call::ReadAt, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)}};
  EXPECT_EQ(RunUndo(undo_platform, at / "j", {}), kExitJournalUnusable);
  EXPECT_EQ(undo_platform.out, "");
  EXPECT_EQ(undo_platform.err, Said(at / "j", "the journal cannot be read: " + kIoErrorWords));

  EXPECT_TRUE(HeldFiles(dir.path()) == before);
  EXPECT_EQ(at.Read("j"), journal);
}

// The n-th line of a run fails: the files before it are adopted and undo puts them back; the
// run ends through the error report like a failed write.
TEST(JournalSeam, ALineThatCannotBeWrittenStopsTheRunBeforeItsFile) {
  TempDir dir;
  TempDir at;
  std::vector<std::string> adopted = WriteMixedFaxFiles(dir.path());
  std::map<std::string, Held> before = HeldFiles(dir.path());
  at.Write("j", std::string(kJournalHeader));
  FaultPlatform platform(dir.path());
  platform.faults = {{Call::AppendDurably, 3, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)}};
  RunOptions options;
  options.journal = at / "j";
  EXPECT_EQ(vestralo::RunProgram(platform, "", options), 57);
  EXPECT_TRUE(platform.out.ends_with(Lines({"2-D coded Fax, adopting", "Error # 57  occured"})));
  EXPECT_EQ(JournalLines(at / "j").size(), 2u);
  std::map<std::string, Held> after = HeldFiles(dir.path());
  std::size_t changed = 0;
  for (const auto& [name, held] : before) changed += after[name].bytes != held.bytes;
  EXPECT_EQ(changed, 2u);
  FaultPlatform undo_platform(dir.path());
  EXPECT_EQ(RunUndo(undo_platform, at / "j", {}), 0);
  EXPECT_TRUE(HeldFiles(dir.path()) == before);
}

// The time after a file's writes is written at once and reaches the disk with the next line or
// as the run ends. Where the write fails, the run stops there, and the undo puts the bytes back
// but leaves the time; where only the last wait for the disk fails, the line is there and the
// run says what a crash would cost.
TEST(JournalSeam, TheTimeAfterTheWritesThatCannotBeWrittenIsSaid) {
  struct Case {
    Fault fault;
    int exit_code;
    std::string err;
    bool recorded;
  };
  const Case cases[] = {
      {{Call::Append, 1, VESTRALO_HOST_ERROR(ENOSPC, ERROR_DISK_FULL)},
       61,
       "Disk full (error 61): the journal could not be written whole (" + kNoSpaceWords +
           "); the run stopped, and an undo will leave the time of the last file it adopted",
       false},
      {{Call::AppendDurably, 2, VESTRALO_HOST_ERROR(ENOSPC, ERROR_DISK_FULL)},
       0,
       "the time of the last adopted file may not be on the disk (" + kNoSpaceWords +
           "); after a crash an undo would leave that time",
       true},
  };
  for (const Case& c : cases) {
    std::string what(CallName(c.fault.call));
    TempDir dir;
    TempDir at;
    const std::string plain(40, 'x');
    WriteWithTime(dir / "A.FAX", plain, 1200000000, 5);
    std::map<std::string, Held> before = HeldFiles(dir.path());
    at.Write("j", std::string(kJournalHeader));
    std::filesystem::permissions(
        at / "j", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    FaultPlatform platform(dir.path());
    platform.faults = {c.fault};
    RunOptions options;
    options.journal = at / "j";
    EXPECT_EQ(vestralo::RunProgram(platform, "", options), c.exit_code) << what;
    EXPECT_EQ(platform.err, "vestralo: " + (at / "j") + ": " + c.err + "\n") << what;
    EXPECT_EQ(at.Read("j").find("\nafter ") != std::string::npos, c.recorded) << what;
    FaultPlatform undo_platform("/");
    EXPECT_EQ(RunUndo(undo_platform, at / "j", {}), c.recorded ? 0 : 1) << what;
    Held undone = HeldFiles(dir.path())["A.FAX"];
    EXPECT_EQ(undone.bytes, plain) << what;
    EXPECT_EQ(undone == before["A.FAX"], c.recorded) << what;
  }
}

// 100 000 lines are read in one read and each file is opened once for its line.
TEST(JournalSeam, AHundredThousandLinesInOnePass) {
  TempDir dir;
  std::string bytes(40, 'x');
  dir.Write("A.FAX", bytes);
  std::string line = LineOf(EntryOfFile(dir / "A.FAX", {{13, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}}));
  std::string journal(kJournalHeader);
  constexpr int kLines = 100000;
  for (int i = 0; i < kLines; ++i) journal += line;
  dir.Write("j", journal);
  std::filesystem::permissions(
      dir / "j", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  FaultPlatform platform(dir.path());
  int opens = 0;
  platform.before = [&opens](Call call, const std::string&) { opens += call == Call::OpenFile; };
  EXPECT_EQ(RunUndo(platform, dir / "j", {}), 0);
  EXPECT_EQ(opens, kLines);
  EXPECT_TRUE(platform.out.ends_with(Lines({"0 restored, 100000 already undone, 0 left alone"})));
  EXPECT_EQ(dir.Read("A.FAX"), bytes);
}

TEST(UndoSeam, AnUndoThatRunsOutOfMemoryEndsWithALine) {
  TempDir dir;
  TempDir at;
  dir.Write("A.FAX", std::string(40, 'x'));
  ASSERT_EQ(RunWithJournal(dir, at / "j"), 0);
  FaultPlatform platform("/");
  platform.before = [](Call call, const std::string&) {
    if (call == Call::OpenFile) throw std::bad_alloc();
  };
  EXPECT_EQ(RunUndo(platform, at / "j", {}), 14);
  EXPECT_EQ(platform.err,
            Said(at / "j",
                 "no memory left; the undo stopped, no file was put back; run it again to finish"));
  EXPECT_EQ(dir.Read("A.FAX"), Adopted(std::string(40, 'x')));
  // The journal is let go with the undo.
  FaultPlatform after("/");
  EXPECT_EQ(RunUndo(after, at / "j", {}), 0);
}

// The put-back fails at a chosen call: what the user is told, the exit code, and what the file
// holds then; a second undo finishes exactly what the first began, old time included.
TEST(UndoSeam, APutBackThatFailsSaysWhatTheFileHolds) {
  struct Case {
    std::string what;
    std::string bytes;  // the file before the run
    Fault fault;
    std::string outcome;  // the file's line on standard output, before ": PATH"
    std::string held;     // the file's bytes after the undo
  };
  const std::string plain(3000, 'p');
  const std::string short13(13, 's');
  std::string plain_16_back = Adopted(plain);
  plain_16_back[15] = plain[15];
  std::string short13_13_back = Adopted(short13);
  short13_13_back[12] = 's';
  const Case cases[] = {
      {"the first write",
       plain,
       {Call::WriteAt, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)},
       "left alone (cannot be put back: " + kIoErrorWords + ")",
       Adopted(plain)},
      {"the second write",
       plain,
       {Call::WriteAt, 2, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)},
       "partly restored (" + kIoErrorWords + "); undo again to finish",
       plain_16_back},
      {"the cut back to the old size",
       short13,
       {Call::Truncate, 1, VESTRALO_HOST_ERROR(EFBIG, ERROR_FILE_TOO_LARGE)},
       "partly restored (" + kTooLargeWords + "); undo again to finish",
       short13_13_back},
      {"the old time",
       plain,
       {Call::SetModifyTime, 1, VESTRALO_HOST_ERROR(EPERM, ERROR_PRIVILEGE_NOT_HELD)},
       "restored, time not set back (" + kNotPermittedWords + ")",
       plain},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir at;
    WriteWithTime(dir / "A.FAX", c.bytes, 1200000000, 5);
    Held before = HeldFiles(dir.path())["A.FAX"];
    ASSERT_EQ(RunWithJournal(dir, at / "j"), 0) << c.what;
    ASSERT_TRUE(PinTheTimeAfterTheRun(at / "j", dir / "A.FAX"));

    FaultPlatform platform("/");
    platform.faults = {c.fault};
    EXPECT_EQ(RunUndo(platform, at / "j", {}), 1) << c.what;
    bool done = c.outcome.starts_with("restored");
    EXPECT_EQ(platform.out, Lines({c.outcome + ": " + (dir / "A.FAX")}) +
                                UndoSummary(done ? 1 : 0, 0, done ? 0 : 1))
        << c.what;
    EXPECT_EQ(platform.err, Said(dir / "A.FAX", c.outcome)) << c.what;
    Held held = HeldFiles(dir.path())["A.FAX"];
    EXPECT_EQ(held.bytes, c.held) << c.what;
    EXPECT_FALSE(SameTime(held.mtime, before.mtime)) << c.what;

    // The journal holds the time of the first undo's writes: the second one finishes exactly.
    FaultPlatform again("/");
    EXPECT_EQ(RunUndo(again, at / "j", {}), 0) << c.what;
    EXPECT_EQ(again.out, Lines({"restored: " + (dir / "A.FAX")}) + UndoSummary(1, 0, 0)) << c.what;
    EXPECT_TRUE(HeldFiles(dir.path())["A.FAX"] == before) << c.what;
  }
}

}  // namespace
}  // namespace vestralo::test
