// Runs of the built program with --journal, and --undo after them: the report is the run's own,
// and undoing puts every file back, bytes and modification time; a second undo changes nothing,
// and an undo leaves alone what an edit, the read-only mark or another process's hold changed
// since. On Linux against the Linux binary and under Wine against the exe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fax/journal_line.h"
#include "support/fax_files.h"
#include "support/file_holds.h"
#include "support/file_stamps.h"
#include "support/journal_files.h"
#include "support/program_host.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

std::string UndoLines(const std::string& dir, std::vector<std::string> names,
                      const std::string& outcome) {
  std::vector<std::string> lines;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    lines.push_back(outcome + ": " + EscapePath(ProgramPath(dir + "/" + *name)));
  }
  return Lines(lines);
}

TEST(Journal, RunThenUndoPutsEveryFileBackAndASecondUndoChangesNothing) {
  for (std::vector<std::string> options :
       {std::vector<std::string>{}, std::vector<std::string>{"--verify"}}) {
    std::string what = options.empty() ? "plain" : options[0];
    TempDir plain;
    TempDir dir;
    TempDir elsewhere;
    std::vector<std::string> adopted = WriteMixedFaxFiles(plain.path());
    std::sort(adopted.begin(), adopted.end());
    WriteMixedFaxFiles(dir.path());
    std::map<std::string, Held> before = HeldFiles(dir.path());
    ProgramResult expected = RunProgram(options, plain.path());

    std::string journal = elsewhere / "journal";
    std::vector<std::string> words = options;
    words.insert(words.end(), {"--journal", journal});
    ProgramResult run = RunProgram(words, dir.path());
    EXPECT_EQ(run.out, expected.out) << what;
    EXPECT_EQ(run.err, "") << what;
    EXPECT_EQ(run.exit_code, 0) << what;
    EXPECT_TRUE(dir.Snapshot() == plain.Snapshot()) << what;
    std::vector<std::string> changed;
    for (const auto& [name, held] : before) {
      if (held.bytes != dir.Read(name)) changed.push_back(name);
    }
    EXPECT_EQ(JournalLines(journal).size(), changed.size()) << what;
    if (options.empty()) {
      EXPECT_EQ(changed, adopted) << what;
    }
    if (!kProgramOnWindows) {  // Windows has no such modes
      struct stat info = {};
      stat(journal.c_str(), &info);
      EXPECT_EQ(info.st_mode & 0777, 0600u & ~static_cast<unsigned>(umask(umask(0)))) << what;
    }

    ProgramResult dry = RunProgram({"-n", "--undo", journal}, "/");
    EXPECT_EQ(dry.out, UndoLines(dir.path(), changed, "would be restored") +
                           Lines({std::to_string(changed.size()) +
                                  " would be restored, 0 already undone, 0 left alone"}))
        << what;
    EXPECT_EQ(dry.exit_code, 0) << what;
    EXPECT_TRUE(dir.Snapshot() == plain.Snapshot()) << what;

    ProgramResult undo = RunProgram({"--undo", journal}, "/");
    EXPECT_EQ(undo.out,
              UndoLines(dir.path(), changed, "restored") + UndoSummary(changed.size(), 0, 0))
        << what;
    EXPECT_EQ(undo.err, "") << what;
    EXPECT_EQ(undo.exit_code, 0) << what;
    EXPECT_TRUE(HeldFiles(dir.path()) == before) << what;

    std::map<std::string, FileStamps> stamps;
    for (const auto& [name, held] : before) stamps[name] = StampsOf(dir / name);
    ProgramResult again = RunProgram({"--undo=" + journal}, elsewhere.path());
    EXPECT_EQ(again.out,
              UndoLines(dir.path(), changed, "already undone") + UndoSummary(0, changed.size(), 0))
        << what;
    EXPECT_EQ(again.exit_code, 0) << what;
    for (const auto& [name, held] : before) {
      EXPECT_EQ(StampsAfterReading(dir / name, stamps[name]), stamps[name]) << what << " " << name;
    }
  }
}

// Files that something else changed between the run and the undo keep what they hold now.
TEST(Journal, UndoLeavesAloneWhatChangedSince) {
  TempDir dir;
  TempDir elsewhere;
  std::string plain(3000, 'p');
  for (const char* name : {"KEPT.FAX", "CHANGED.FAX", "GREW.FAX", "REPLACED.FAX", "READONLY.FAX",
                           "LOCKED.FAX", "GONE.FAX"}) {
    WriteWithTime(dir / name, plain, 1200000000, 5);
  }
  std::map<std::string, Held> before = HeldFiles(dir.path());
  std::string journal = elsewhere / "j";
  ASSERT_EQ(RunProgram({"--journal", journal}, dir.path()).exit_code, 0);

  std::fstream(dir / "CHANGED.FAX", std::ios::in | std::ios::out | std::ios::binary).seekp(14)
      << 'Z';
  std::ofstream(dir / "GREW.FAX", std::ios::app | std::ios::binary) << 'g';
  dir.Write("NEW", dir.Read("REPLACED.FAX"));
  std::filesystem::rename(dir / "NEW", dir / "REPLACED.FAX");
  MakeReadOnly(dir / "READONLY.FAX");
  HeldElsewhere locked(dir / "LOCKED.FAX", HoldFor::kReading);
  std::filesystem::remove(dir / "GONE.FAX");
  std::map<std::string, Held> after_run = HeldFiles(dir.path());

  ProgramResult undo = RunProgram({"--undo", journal}, "/");
  auto path = [&](const std::string& name) { return EscapePath(ProgramPath(dir / name)); };
  auto line = [&](const std::string& name, const std::string& outcome) {
    return outcome + ": " + path(name);
  };
  EXPECT_EQ(undo.out,
            Lines({line("REPLACED.FAX", "replaced since, left alone"),
                   line("READONLY.FAX", "left alone (is read-only or not a regular file)"),
                   line("LOCKED.FAX", "left alone (is locked by another process)"),
                   line("KEPT.FAX", "restored"), line("GREW.FAX", "changed since, left alone"),
                   line("GONE.FAX", "left alone (is missing)"),
                   line("CHANGED.FAX", "changed since, left alone")}) +
                UndoSummary(1, 0, 6));
  for (const char* name :
       {"REPLACED.FAX", "READONLY.FAX", "LOCKED.FAX", "GREW.FAX", "GONE.FAX", "CHANGED.FAX"}) {
    EXPECT_NE(undo.err.find(path(name) + ": "), std::string::npos) << name;
  }
  EXPECT_EQ(undo.exit_code, 1);
  std::map<std::string, Held> after_undo = HeldFiles(dir.path());
  EXPECT_TRUE(after_undo["KEPT.FAX"] == before["KEPT.FAX"]);
  after_undo.erase("KEPT.FAX");
  after_run.erase("KEPT.FAX");
  EXPECT_TRUE(after_undo == after_run);
}

// Blanks, a newline where the host allows one, bytes from 80h up and the escape byte in the
// directory names, a pattern that names a directory below the working one, and the undo made
// from another directory.
TEST(Journal, PathsOfAnyBytesAndAPatternInAnotherDirectory) {
  TempDir top;
  // A Windows name holds no newline, and only characters.
  std::string odd =
      top / (kProgramOnWindows ? "fax in \xC3\xA9t\xC3\xA9 100%" : "fax in\n\xE9t\xC3\xA9 100%");
  std::string sub = odd + "/sub";
  std::filesystem::create_directories(sub);
  std::vector<std::string> adopted = WriteMixedFaxFiles(sub);
  std::sort(adopted.begin(), adopted.end());
  std::map<std::string, Held> before = HeldFiles(sub);
  std::string journal = odd + (kProgramOnWindows ? "/j o urnal" : "/j o\nurnal");
  ProgramResult run = RunProgram({"--journal", journal, "/F=SUB\\*.FAX"}, odd);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(HeldFiles(sub) == before);
  std::vector<std::string> lines = JournalLines(journal);
  ASSERT_EQ(lines.size(), adopted.size());
  for (const std::string& line : lines) {
    for (char byte : line) EXPECT_TRUE(byte >= ' ' && byte < 0x7F) << line;
  }
  ProgramResult undo = RunProgram({"--undo", journal}, top.path());
  EXPECT_EQ(undo.out, UndoLines(sub, adopted, "restored") + UndoSummary(adopted.size(), 0, 0));
  EXPECT_EQ(undo.exit_code, 0);
  EXPECT_TRUE(HeldFiles(sub) == before);
}

TEST(Journal, DryRunWritesNoJournal) {
  TempDir dir;
  TempDir elsewhere;
  WriteMixedFaxFiles(dir.path());
  std::map<std::string, Held> before = HeldFiles(dir.path());
  ProgramResult expected = RunProgram({"-n"}, dir.path());
  ProgramResult dry = RunProgram({"-n", "--journal", elsewhere / "j"}, dir.path());
  EXPECT_EQ(dry.out, expected.out);
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_TRUE(HeldFiles(dir.path()) == before);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "j"));
}

// Even where the pattern finds it, the journal is no fax file: the report is that of the same
// directory without it.
TEST(Journal, TheJournalItselfIsNeverChecked) {
  TempDir plain;
  TempDir dir;
  WriteMixedFaxFiles(plain.path());
  WriteMixedFaxFiles(dir.path());
  std::map<std::string, Held> before = HeldFiles(dir.path());
  ProgramResult expected = RunProgram({}, plain.path());
  ProgramResult run = RunProgram({"--journal", "JOURNAL.FAX"}, dir.path());
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(dir.Read("JOURNAL.FAX").starts_with(kJournalHeader));
  ProgramResult undo = RunProgram({"--undo", dir / "JOURNAL.FAX"}, "/");
  EXPECT_EQ(undo.exit_code, 0);
  std::map<std::string, Held> after = HeldFiles(dir.path());
  after.erase("JOURNAL.FAX");
  EXPECT_TRUE(after == before);
}

// A file that begins as a journal of any version is no fax file, wherever it stands and whatever
// follows; only the whole mark tells one.
TEST(Journal, NoJournalIsEverAdopted) {
  struct Case {
    std::string bytes;
    bool adopted;
  };
  const std::string tail(40, 'x');
  const Case cases[] = {
      {std::string(kJournalHeader) + tail, false},
      {std::string(kJournalHeaderFirst) + tail, false},
      {"vestralo-journal 77 " + tail, false},
      {"vestralo-journal " + std::string(3000, 'j'), false},
      {"vestralo-journal-" + tail, true},
      {"Vestralo-journal " + tail, true},
      {"x" + std::string(kJournalHeader) + tail, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", c.bytes);
    ProgramResult run = RunProgram({}, dir.path());
    // The dots of the sample, then the line end that the verdict begins with.
    std::string dots(c.bytes.size() / 500, '.');
    EXPECT_EQ(run.out, Report(" Checking *.fax",
                              FileBlock("A.FAX", {dots, c.adopted ? "2-D coded Fax, adopting"
                                                                  : " Not a 2-D coded Fax"})))
        << c.bytes;
    EXPECT_EQ(run.exit_code, 0) << c.bytes;
    EXPECT_EQ(dir.Read("A.FAX") == c.bytes, !c.adopted) << c.bytes;
  }
}

// Two runs append to one journal; the first was killed while writing the line of its last file,
// which the second run marks as cut short and the undo names and passes over.
TEST(Journal, RunsAppendAndALineCutShortIsIgnored) {
  TempDir first;
  TempDir second;
  TempDir elsewhere;
  std::vector<std::string> first_adopted = WriteMixedFaxFiles(first.path());
  WriteMixedFaxFiles(second.path());
  std::map<std::string, Held> first_before = HeldFiles(first.path());
  std::map<std::string, Held> second_before = HeldFiles(second.path());
  std::string journal = elsewhere / "j";
  ASSERT_EQ(RunProgram({"--journal", journal}, first.path()).exit_code, 0);
  // The line of the last file written part way: that file was not touched yet.
  std::string bytes = elsewhere.Read("j");
  std::size_t last_line = bytes.rfind("\nadopt ") + 1;
  std::size_t line_end = bytes.find('\n', last_line);
  std::filesystem::resize_file(journal, last_line + (line_end - last_line) / 2);
  const std::string& last = first_adopted.back();
  WriteWithTime(first / last, first_before[last].bytes, first_before[last].mtime.tv_sec,
                first_before[last].mtime.tv_nsec);
  ASSERT_EQ(RunProgram({"--journal", journal}, second.path()).exit_code, 0);

  ProgramResult undo = RunProgram({"--undo", journal}, "/");
  EXPECT_EQ(undo.exit_code, 0);
  // The header, then an "adopt" and an "after" line for each file before the last.
  EXPECT_EQ(undo.err,
            "vestralo: " + journal + ": line " + std::to_string(2 * first_adopted.size()) +
                " was cut short, by a run that was stopped or a journal that could not be written "
                "whole, and is ignored\n");
  EXPECT_TRUE(HeldFiles(first.path()) == first_before);
  EXPECT_TRUE(HeldFiles(second.path()) == second_before);
}

}  // namespace
}  // namespace vestralo::test
