// A journal that cannot be had or written: the run stops before any fax file is written, with a
// line on standard error. And where the options find a journal's file name among the words (the
// program's own answers to missing or mixed names are in both_hosts/journal_options_test.cpp; an
// undo of a hundred thousand lines in one pass is journal_seam_test.cpp's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "fax/journal_line.h"
#include "run/exit_status.h"
#include "run/host_options.h"
#include "support/fax_files.h"
#include "support/journal_files.h"
#include "support/libfiu_run.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

TEST(JournalFailures, AJournalThatCannotBeUsedStopsTheRunBeforeAnything) {
  struct Case {
    std::string what;
    std::function<std::string(const TempDir&)> make;  // returns the journal path
    std::string says;
  };
  const Case cases[] = {
      {"a directory",
       [](const TempDir& at) {
         std::filesystem::create_directory(at / "j");
         return at / "j";
       },
       "is a directory"},
      {"a symbolic link to nowhere",
       [](const TempDir& at) {
         std::filesystem::create_symlink(at / "target", at / "j");
         return at / "j";
       },
       "is a symbolic link"},
      {"a symbolic link to a journal",
       [](const TempDir& at) {
         at.Write("target", std::string(kJournalHeader));
         std::filesystem::create_symlink(at / "target", at / "j");
         return at / "j";
       },
       "is a symbolic link"},
      {"a FIFO",
       [](const TempDir& at) {
         mkfifo((at / "j").c_str(), 0600);
         return at / "j";
       },
       "is not a regular file"},
      {"a device", [](const TempDir&) { return std::string("/dev/full"); },
       "is not a regular file"},
      {"a missing directory", [](const TempDir& at) { return at / "none/j"; },
       "cannot be opened: No such file or directory"},
      {"not a journal",
       [](const TempDir& at) {
         at.Write("j", "vestralo-journal 9\nsomething else\n");
         return at / "j";
       },
       "is not a vestralo journal"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir at;
    WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    std::string journal = c.make(at);
    std::map<std::string, std::string> beside = at.Snapshot();
    ProgramResult run = RunProgram({"--journal", journal}, dir.path());
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.exit_code, 3) << c.what;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("; no file was touched\n")) << c.what;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << c.what;
    EXPECT_EQ(at.Snapshot(), beside) << c.what;
    if (c.what == "a symbolic link to nowhere") {
      EXPECT_FALSE(std::filesystem::exists(at / "target"));
    }

    ProgramResult undo = RunProgram({"--undo", journal}, dir.path());
    EXPECT_EQ(undo.out, "") << c.what;
    EXPECT_EQ(undo.exit_code, 3) << c.what;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << c.what;
    EXPECT_EQ(at.Snapshot(), beside) << c.what;
  }
}

TEST(JournalFailures, AJournalInUseIsRefused) {
  TempDir dir;
  TempDir at;
  WriteMixedFaxFiles(dir.path());
  std::map<std::string, Held> before = HeldFiles(dir.path());
  at.Write("j", std::string(kJournalHeader));
  int held = open((at / "j").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  for (std::vector<std::string> words : {std::vector<std::string>{"--journal", at / "j"},
                                         std::vector<std::string>{"--undo", at / "j"}}) {
    ProgramResult result = RunProgram(words, dir.path());
    EXPECT_EQ(result.out, "") << words[0];
    EXPECT_EQ(result.exit_code, kExitJournalUnusable) << words[0];
    EXPECT_NE(result.err.find("is in use by another run or undo"), std::string::npos) << words[0];
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << words[0];
  }
  close(held);
}

// A run applies its undo's trust rule before it writes a byte to the journal: another user's
// journal that all may write (its first line planted there), one its group may write, and a
// hard link planted at the journal's path to a file of the user's own (as another user can
// plant one to root's file where the kernel lets anyone link) keep every byte they held.
TEST(JournalFailures, ARunWritesNoJournalThatItsUndoWouldRefuse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to another user";
  struct Case {
    std::string what;
    std::string says;  // JOURNAL stands for the journal's path
    std::function<void(const TempDir&)> plant;
  };
  const Case cases[] = {
      {"another user's, writable by all",
       "the journal belongs to nobody, not to the user who runs vestralo",
       [](const TempDir& at) {
         at.Write("j", std::string(kJournalHeader));
         ASSERT_EQ(chown((at / "j").c_str(), 65534, 65534), 0);
         chmod((at / "j").c_str(), 0666);
       }},
      {"group-writable",
       "the journal may be written by others than its owner root; chmod go-w JOURNAL makes it "
       "the owner's alone",
       [](const TempDir& at) {
         at.Write("j", std::string(kJournalHeader));
         chmod((at / "j").c_str(), 0620);
       }},
      {"a hard link to an empty file of root's",
       "the journal has more than one name (a hard link); copy it to give it one name",
       [](const TempDir& at) {
         at.Write("passwd", "");
         chmod((at / "passwd").c_str(), 0600);
         ASSERT_EQ(link((at / "passwd").c_str(), (at / "j").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir at;
    WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    c.plant(at);
    std::map<std::string, std::string> planted = at.Snapshot();
    std::string says = WithJournalPath(c.says, at / "j");
    ProgramResult run = RunProgram({"--journal", at / "j"}, dir.path());
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, "vestralo: " + (at / "j") + ": " + says + "; no file was touched\n")
        << c.what;
    EXPECT_EQ(run.exit_code, kExitJournalUnusable) << c.what;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << c.what;
    EXPECT_EQ(at.Snapshot(), planted) << c.what;
    // Its undo refuses it alike.
    if (std::size_t who = says.find("runs vestralo"); who != std::string::npos) {
      says.replace(who, 13, "runs this undo");
    }
    ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
    EXPECT_EQ(undo.err, "vestralo: " + (at / "j") + ": " + says + "; nothing was touched\n")
        << c.what;
    EXPECT_EQ(undo.exit_code, kExitJournalUnusable) << c.what;
    EXPECT_EQ(at.Snapshot(), planted) << c.what;
  }
}

// A line cut by the file size limit (SIGXFSZ ignored, so the write stops short): the run says
// at that moment that the journal could not be written whole and ends before the file of that
// line; the undo names the cut line as one of either cause and puts back the file before.
TEST(JournalFailures, ALineCutByTheFileSizeLimitIsSaidAtOnce) {
  TempDir dir;
  TempDir at;
  const std::string plain(3000, 'p');
  std::map<std::string, Held> before = WritePlainAAndB(dir.path());
  // A first run with the same names shows where B.FAX's line lies.
  ASSERT_EQ(RunProgram({"--journal", at / "j"}, dir.path()).exit_code, 0);
  std::string whole = at.Read("j");
  std::size_t b_line = whole.find("\nadopt ", whole.find("\nafter ")) + 1;
  std::filesystem::remove(at / "j");
  for (const auto& [name, held] : before) {
    WriteWithTime(dir / name, held.bytes, held.mtime.tv_sec, held.mtime.tv_nsec);
  }

  LaunchOptions setup;
  setup.file_size_limit = b_line + 20;
  ProgramProcess process({"--journal", at / "j"}, dir.path(), setup);
  ProgramResult run = process.Wait();
  EXPECT_EQ(run.err, "vestralo: " + (at / "j") +
                         ": Disk full (error 61): the journal could not be written whole (File "
                         "too large); the run stopped before it touched the file\n");
  EXPECT_EQ(run.exit_code, 61);
  EXPECT_EQ(at.Read("j").size(), b_line + 20);
  EXPECT_TRUE(HeldFiles(dir.path())["B.FAX"] == before["B.FAX"]);
  EXPECT_EQ(dir.Read("A.FAX"), Adopted(plain));

  ProgramResult undo = RunProgram({"--undo", at / "j"}, "/");
  EXPECT_EQ(undo.err, "vestralo: " + (at / "j") +
                          ": line 4 was cut short, by a run that was stopped or a journal that "
                          "could not be written whole, and is ignored\n");
  EXPECT_EQ(undo.exit_code, 0);
  EXPECT_TRUE(HeldFiles(dir.path()) == before);
}

class JournalLibfiu : public testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("fiu-run")) GTEST_SKIP() << "fiu-run is not installed (package fiu-utils)";
  }
};

// Faults the host makes only now and then, made in the binary by libfiu: a read-only directory
// (the tests run as root, whom a mode 0555 directory does not stop), a read-only file system, a
// full disk, a failing disk, and a directory that cannot be flushed once the journal is made in
// it. A new journal fails at its header, before the report starts (the
// header is the program's first write, so only that one fails and standard error stays); a
// journal that exists fails at the line of the first file to adopt, which is then not touched,
// and the run ends through the error report, its line on standard error naming the journal.
TEST_F(JournalLibfiu, FullDiskReadOnlyAndFailingDisk) {
  struct Case {
    std::string point;
    int error;
    bool journal_exists;
    int exit_code;
    std::string says;
    std::string host_words = {};  // of the failed write of a line
  };
  const std::string open = "posix/io/oc/open";
  const std::string write = "posix/io/rw/write";
  const std::string sync = "posix/io/sync/fdatasync";
  const std::string directory_sync = "posix/io/sync/fsync";
  const Case cases[] = {
      {open, EACCES, false, kExitJournalUnusable, "cannot be opened: Permission denied"},
      {open, EROFS, false, kExitJournalUnusable, "cannot be opened: Read-only file system"},
      {write, ENOSPC, false, kExitJournalUnusable, "cannot be used: No space left on device"},
      {write, EDQUOT, false, kExitJournalUnusable, "cannot be used: Disk quota exceeded"},
      {sync, EIO, false, kExitJournalUnusable, "cannot be used: Input/output error"},
      {directory_sync, EIO, false, kExitJournalUnusable, "cannot be opened: Input/output error"},
      {sync, ENOSPC, true, 61, "Disk full", "No space left on device"},
      {sync, EIO, true, 57, "Device I/O error", "Input/output error"},
      {sync, EROFS, true, 70, "Permission denied", "Read-only file system"},
  };
  LibfiuRun libfiu;
  for (const Case& c : cases) {
    std::string what = c.point + " " + std::to_string(c.error) + (c.journal_exists ? " old" : "");
    TempDir dir;
    TempDir at;
    WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    if (c.journal_exists) at.Write("j", std::string(kJournalHeader));
    ProgramResult run =
        libfiu.Run("enable name=" + c.point + ",failinfo=" + std::to_string(c.error) +
                       (c.point == write ? ",onetime" : ""),
                   dir.path(), {"--journal", at / "j"});
    EXPECT_EQ(run.exit_code, c.exit_code) << what;
    if (c.journal_exists) {
      EXPECT_EQ(run.err, "vestralo: " + (at / "j") + ": " + c.says + " (error " +
                             std::to_string(c.exit_code) +
                             "): the journal could not be written whole (" + c.host_words +
                             "); the run stopped before it touched the file\n")
          << what;
      EXPECT_TRUE(run.out.ends_with(Lines(
          {"2-D coded Fax, adopting", "Error # " + std::to_string(c.exit_code) + "  occured"})))
          << what;
    } else {
      EXPECT_TRUE(run.err.starts_with("vestralo: " + (at / "j") + ": the journal ") &&
                  run.err.find(c.says) != std::string::npos &&
                  run.err.ends_with("; no file was touched\n"))
          << what << ": " << run.err;
      EXPECT_EQ(run.out, "") << what;
    }
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << what;
    // A journal that could not be started is not left behind.
    EXPECT_EQ(std::filesystem::exists(at / "j"), c.journal_exists) << what;
  }
}

// Options stand anywhere; the word after --journal or --undo is its file name whatever it holds,
// and after "--" neither is an option.
TEST(JournalOptions, TheFileNameIsTheNextWordWhereverTheOptionStands) {
  struct Case {
    std::vector<std::string_view> words;
    std::string journal;
    std::string undo;
    bool dry_run;
    std::string tail;
  };
  const Case cases[] = {
      {{"/F=A", "--journal", "j k", "-n"}, "j k", "", true, "/F=A"},
      {{"--journal=--verify"}, "--verify", "", false, ""},
      {{"--journal", "--", "/D=1"}, "--", "", false, "/D=1"},
      {{"--journal", "a", "--journal=b=c"}, "b=c", "", false, ""},
      {{"--", "--journal", "j"}, "", "", false, "--journal j"},
      {{"-n", "--undo", "/F=x"}, "", "/F=x", true, ""},
  };
  for (const Case& c : cases) {
    HostOptions options = ReadHostOptions(c.words);
    EXPECT_EQ(options.error, "") << c.words[0];
    EXPECT_EQ(options.run.journal, c.journal) << c.words[0];
    EXPECT_EQ(options.undo, c.undo) << c.words[0];
    EXPECT_EQ(options.run.dry_run, c.dry_run) << c.words[0];
    EXPECT_EQ(options.tail, c.tail) << c.words[0];
  }
}

}  // namespace
}  // namespace vestralo::test
