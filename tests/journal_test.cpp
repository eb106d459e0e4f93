// Runs of the built program with --journal, and --undo after them: the report is the run's own,
// and undoing puts every file back, bytes and modification time, wherever the run was broken
// off; what changed since is left alone.
#include "fax/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/fax_files.h"
#include "support/file_stamps.h"
#include "support/journal_files.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

std::string UndoLines(const std::string& dir, std::vector<std::string> names,
                      const std::string& outcome) {
  std::vector<std::string> lines;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    lines.push_back(outcome + ": " + EscapePath(dir + "/" + *name));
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
    struct stat info = {};
    stat(journal.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u & ~static_cast<unsigned>(umask(umask(0)))) << what;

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
      EXPECT_EQ(StampsOf(dir / name), stamps[name]) << what << " " << name;
    }
  }
}

// Blanks, a newline, bytes from 80h up and the escape byte in the directory names, a pattern
// that names a directory below the working one, and the undo made from another directory.
TEST(Journal, PathsOfAnyBytesAndAPatternInAnotherDirectory) {
  TempDir top;
  std::string odd = top / "fax in\n\xE9t\xC3\xA9 100%";
  std::string sub = odd + "/sub";
  std::filesystem::create_directories(sub);
  std::vector<std::string> adopted = WriteMixedFaxFiles(sub);
  std::sort(adopted.begin(), adopted.end());
  std::map<std::string, Held> before = HeldFiles(sub);
  std::string journal = odd + "/j o\nurnal";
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
  chmod((dir / "READONLY.FAX").c_str(), 0444);
  int locked = open((dir / "LOCKED.FAX").c_str(), O_RDONLY);
  ASSERT_EQ(flock(locked, LOCK_SH), 0);
  std::filesystem::remove(dir / "GONE.FAX");
  std::map<std::string, Held> after_run = HeldFiles(dir.path());

  ProgramResult undo = RunProgram({"--undo", journal}, "/");
  auto line = [&](const std::string& name, const std::string& outcome) {
    return outcome + ": " + EscapePath(dir / name);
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
    EXPECT_NE(undo.err.find(EscapePath(dir / name) + ": "), std::string::npos) << name;
  }
  EXPECT_EQ(undo.exit_code, 1);
  std::map<std::string, Held> after_undo = HeldFiles(dir.path());
  EXPECT_TRUE(after_undo["KEPT.FAX"] == before["KEPT.FAX"]);
  after_undo.erase("KEPT.FAX");
  after_run.erase("KEPT.FAX");
  EXPECT_TRUE(after_undo == after_run);
  close(locked);
}

// Files to adopt of many lengths, with marked and not 2-D coded ones among them.
std::map<std::string, Held> WriteManyFaxFiles(const TempDir& dir, std::mt19937& random) {
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.FAX", i);
    std::size_t lengths[] = {2, 13, 15, 40, 600, 3000};
    std::string bytes(lengths[random() % 6], '\0');
    for (char& byte : bytes) byte = static_cast<char>(1 + random() % 255);
    if (random() % 6 == 0) bytes = std::string(14, 'm') + "\x02";
    if (random() % 6 == 0) bytes = std::string(100, '\0');
    WriteWithTime(dir / name, bytes, 1300000000 + i, i * 1000L);
  }
  return HeldFiles(dir.path());
}

std::string LastWholeLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::size_t end = bytes.rfind('\n');
  if (end == std::string::npos) return {};
  std::size_t start = bytes.rfind('\n', end - 1);
  return bytes.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

std::size_t CompleteLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// A break (SIGINT) or a kill (SIGKILL) once the journal holds a chosen number of lines and the
// program has made a chosen number of system calls more: a chosen point of the run's progress,
// at which the test holds the program, whatever the machine's speed; then the undo puts every
// file back, and every time but that of a file whose writes the kill cut off from their line.
TEST(Journal, RunBrokenOffOrKilledAnywhereIsUndoneExactly) {
  std::mt19937 random(12);
  for (int signal : {SIGINT, SIGKILL}) {
    for (int round = 0; round < 40; ++round) {
      std::string what =
          std::string(signal == SIGINT ? "SIGINT" : "SIGKILL") + " round " + std::to_string(round);
      TempDir dir;
      TempDir elsewhere;
      std::map<std::string, Held> before = WriteManyFaxFiles(dir, random);
      std::string journal = elsewhere / "j";
      std::size_t lines = 1 + random() % 30;  // the header is the first
      int calls_more = static_cast<int>(random() % 8);
      LaunchOptions setup;
      setup.traced = true;
      ProgramProcess process({"--journal", journal}, dir.path(), setup);
      bool reached = false;
      process.child().HoldAt([&](const SystemCall& call) {
        reached = !StartsTheEnd(call) && process.CatchesInterrupt() &&
                  CompleteLines(journal) >= lines && calls_more-- == 0;
        return reached || StartsTheEnd(call);
      });
      ASSERT_TRUE(reached) << what << ": the run ended before its journal held " << lines
                           << " lines";
      process.Signal(signal);
      ProgramResult run = process.Wait();
      if (signal == SIGINT) {
        EXPECT_TRUE(run.out.ends_with("*Break*")) << what;
        EXPECT_EQ(run.exit_code, 0) << what;
      } else {
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << what;
      }
      // A kill between a file's writes and the line with the time they gave it costs that
      // file's old time, said, and nothing else.
      std::string last = LastWholeLine(journal);
      std::string cut_off;
      if (signal == SIGKILL && last.starts_with("adopt ")) {
        cut_off = last.substr(last.rfind(dir.path() + "/") + dir.path().size() + 1);
        cut_off = cut_off.substr(0, cut_off.find(' '));
      }
      ProgramResult undo = RunProgram({"--undo", journal}, "/");
      std::map<std::string, Held> after = HeldFiles(dir.path());
      if (undo.exit_code == 1 && !cut_off.empty()) {
        EXPECT_EQ(undo.err, "vestralo: " + (dir / cut_off) +
                                ": restored, time left (the journal holds no time of the run's "
                                "writes)\n")
            << what;
        EXPECT_EQ(after[cut_off].bytes, before[cut_off].bytes) << what;
        after[cut_off] = before[cut_off];
      } else {
        EXPECT_EQ(undo.exit_code, 0) << what << "\n" << undo.err;
      }
      EXPECT_TRUE(after == before) << what;
    }
  }
}

}  // namespace
}  // namespace vestralo::test
