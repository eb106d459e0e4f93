// What the user may not do: a file it cannot write, a directory it cannot read or search. As
// root only the owner write bit refuses a write, and the program refuses it itself; as an
// ordinary user (tests/run_unprivileged.sh) the kernel refuses too, and the report, the error
// number and the files must come out the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "support/program_run.h"

namespace vestralo::test {
namespace {

const std::string kPlain(40, 'x');

// The report of a run over one A.FAX whose write is refused.
std::string RefusedReport(bool dry_run) {
  return ErrorReport(" Checking *.fax", dry_run ? WouldAdoptBlock("A.FAX") : AdoptedBlock("A.FAX"),
                     75);
}

std::vector<std::string> Words(bool dry_run) {
  return dry_run ? std::vector<std::string>{"-n"} : std::vector<std::string>{};
}

TEST(Access, FileWithoutTheOwnerWriteBitIsRefusedWith75) {
  for (bool dry_run : {false, true}) {
    TempDir dir;
    dir.Write("A.FAX", kPlain);
    chmod((dir / "A.FAX").c_str(), 0444);
    ProgramResult result = RunProgram(Words(dry_run), dir.path());
    EXPECT_EQ(result.out, RefusedReport(dry_run)) << dry_run;
    EXPECT_EQ(result.exit_code, 75) << dry_run;
    EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", kPlain}})) << dry_run;
  }
}

// A file of another owner whose owner write bit is set: only the kernel refuses to write it.
// tests/run_unprivileged.sh makes one, owned by root, and names its directory.
TEST(Access, FileOfAnotherOwnerIsRefusedLikeAReadOnlyOne) {
  const char* foreign = std::getenv("VESTRALO_FOREIGN_DIR");
  if (geteuid() == 0 || foreign == nullptr) {
    GTEST_SKIP() << "runs as an ordinary user, from tests/run_unprivileged.sh";
  }
  std::string file = std::string(foreign) + "/A.FAX";
  struct stat info = {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  ASSERT_NE(info.st_uid, geteuid());
  ASSERT_NE(info.st_mode & S_IWUSR, 0u);
  for (bool dry_run : {false, true}) {
    ProgramResult result = RunProgram(Words(dry_run), foreign);
    EXPECT_EQ(result.out, RefusedReport(dry_run)) << dry_run;
    EXPECT_EQ(result.exit_code, 75) << dry_run;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, kPlain) << dry_run;
  }
}

TEST(Access, DirectoriesTheUserCannotReadOrSearch) {
  if (geteuid() == 0) GTEST_SKIP() << "runs as an ordinary user, from tests/run_unprivileged.sh";
  struct Case {
    std::string what;
    std::string locked;  // the directory whose mode changes: "." or "SUB"
    mode_t mode;
    std::string pattern;  // empty for the default
    std::string tail;     // what follows the summary line
    int code;
  } cases[] = {
      {"working directory without read", ".", 0300, "", EndLines(), 0},
      {"directory without read", "SUB", 0300, "SUB\\*.FAX", EndLines(), 0},
      {"directory without search", "SUB", 0600, "SUB\\*.FAX",
       FileBlock("A.FAX", {}) + ErrorLine(75), 75},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    dir.Write("A.FAX", kPlain);
    dir.Write("SUB/A.FAX", kPlain);
    std::string locked = c.locked == "." ? dir.path() : dir / c.locked;
    chmod(locked.c_str(), c.mode);
    std::vector<std::string> words;
    if (!c.pattern.empty()) words.push_back("/F=" + c.pattern);
    ProgramResult result = RunProgram(words, dir.path());
    chmod(locked.c_str(), 0700);
    std::string summary = " Checking " + (c.pattern.empty() ? "*.fax" : c.pattern);
    EXPECT_EQ(result.out, BannerLines() + Lines({summary}) + c.tail) << c.what;
    EXPECT_EQ(result.exit_code, c.code) << c.what;
    EXPECT_EQ(dir.Snapshot(),
              (std::map<std::string, std::string>{{"A.FAX", kPlain}, {"SUB/A.FAX", kPlain}}))
        << c.what;
  }
}

// A walk passes a directory below the start that the user may not read, finding nothing there
// and naming it; in one it may read but not search, each file is refused as any file that the
// kernel refuses, and -k goes on past it.
TEST(Access, WalkPastDirectoriesTheUserCannotReadOrSearch) {
  if (geteuid() == 0) GTEST_SKIP() << "runs as an ordinary user, from tests/run_unprivileged.sh";
  const std::string marked = std::string(14, 'm') + "\x02";
  const std::string start = Lines({" Checking *.fax"}) + MarkedBlock("A.FAX");
  const std::string last = Lines({"", " Checking Z\\*.fax"}) + MarkedBlock("C.FAX") + EndLines();
  const std::string refused =
      Lines({"", " Checking SUB\\*.fax"}) + FileBlock("B.FAX", {}) + ErrorLine(75);
  struct Case {
    std::string what;
    mode_t mode;  // of SUB
    std::vector<std::string> words;
    std::string report;  // after the banner
    std::string err;     // after "vestralo: " and the directory's path
    int code;
  } cases[] = {
      {"without read",
       0300,
       {"-r"},
       start + last,
       "/SUB: cannot be listed: Permission denied; no file there was checked\n",
       0},
      {"without search",
       0600,
       {"-r"},
       start + refused,
       "/SUB/B.FAX: Path/File access error (error 75)\n",
       75},
      {"without search, -k",
       0600,
       {"-r", "-k"},
       start + refused + last,
       "/SUB/B.FAX: Path/File access error (error 75); the run goes on\n",
       75},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    std::filesystem::create_directory(dir / "Z");
    dir.Write("A.FAX", marked);
    dir.Write("SUB/B.FAX", marked);
    dir.Write("Z/C.FAX", marked);
    chmod((dir / "SUB").c_str(), c.mode);
    ProgramResult result = RunProgram(c.words, dir.path());
    chmod((dir / "SUB").c_str(), 0700);
    EXPECT_EQ(result.out, BannerLines() + c.report) << c.what;
    EXPECT_EQ(result.err, "vestralo: " + dir.path() + c.err) << c.what;
    EXPECT_EQ(result.exit_code, c.code) << c.what;
  }
}

// -C enters a directory only as far as the kernel lets the user: one it may not search is a
// usage error before anything is read; one it may search but not read is entered, and its run
// finds nothing, as a run started there does.
TEST(Access, DirectoryOptionEntersOnlyWhatTheUserMaySearch) {
  if (geteuid() == 0) GTEST_SKIP() << "runs as an ordinary user, from tests/run_unprivileged.sh";
  struct Case {
    std::string what;
    mode_t mode;  // of SUB
    std::string out;
    std::optional<std::string> err;  // checked when the run is refused
    int code;
  } cases[] = {
      {"directory without search", 0600, "",
       "vestralo: SUB: cannot enter the directory: Permission denied (see vestralo --help)\n", 2},
      {"directory without read", 0300, BannerLines() + Lines({" Checking *.fax"}) + EndLines(),
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    dir.Write("SUB/A.FAX", kPlain);
    chmod((dir / "SUB").c_str(), c.mode);
    ProgramResult result = RunProgram({"-C", "SUB"}, dir.path());
    chmod((dir / "SUB").c_str(), 0700);
    EXPECT_EQ(result.out, c.out) << c.what;
    if (c.err) {
      EXPECT_EQ(result.err, *c.err) << c.what;
    }
    EXPECT_EQ(result.exit_code, c.code) << c.what;
    EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"SUB/A.FAX", kPlain}}))
        << c.what;
  }
}

// A journal that the kernel will not let the user create or write stops the run before any fax
// file is touched (as root, libfiu stands in for this in the journal's failure table).
TEST(Access, AJournalTheUserCannotWriteStopsTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "runs as an ordinary user, from tests/run_unprivileged.sh";
  struct Case {
    std::string what;
    mode_t directory_mode;
    bool journal_exists;  // then with mode 0400
  } cases[] = {
      {"new journal in a read-only directory", 0555, false},
      {"journal without write permission", 0755, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", kPlain);
    TempDir at;
    std::string journal = at / "J";
    if (c.journal_exists) {
      at.Write("J", "vestralo-journal 1\n");
      chmod(journal.c_str(), 0400);
    }
    chmod(at.path().c_str(), c.directory_mode);
    ProgramResult result = RunProgram({"--journal", journal}, dir.path());
    chmod(at.path().c_str(), 0755);
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, "vestralo: " + journal +
                              ": the journal is not a regular file or cannot be opened: "
                              "Permission denied; no file was touched\n")
        << c.what;
    EXPECT_EQ(result.exit_code, 3) << c.what;
    EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", kPlain}})) << c.what;
    EXPECT_EQ(std::filesystem::exists(journal), c.journal_exists) << c.what;
  }
}

// An undo run by one user obeys no journal that another user wrote: one owned by root, which
// tests/run_unprivileged.sh makes, cannot even be opened, since an undo writes its own steps
// into the journal; the user's own journal is refused while the user may not write it or its
// group may, and undone once only its owner may.
TEST(Access, UndoObeysOnlyAJournalOfTheUsersAlone) {
  const char* foreign = std::getenv("VESTRALO_FOREIGN_DIR");
  if (geteuid() == 0 || foreign == nullptr) {
    GTEST_SKIP() << "runs as an ordinary user, from tests/run_unprivileged.sh";
  }
  std::string root_journal = std::string(foreign) + "/JOURNAL";
  ProgramResult refused = RunProgram({"--undo", root_journal}, "/");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "vestralo: " + root_journal +
                             ": the journal is not a regular file or cannot be opened: "
                             "Permission denied\n");
  EXPECT_EQ(refused.exit_code, 3);

  TempDir dir;
  TempDir at;
  dir.Write("A.FAX", kPlain);
  std::string journal = at / "j";
  ASSERT_EQ(RunProgram({"--journal", journal}, dir.path()).exit_code, 0);
  std::map<std::string, std::string> adopted = dir.Snapshot();
  const std::pair<mode_t, std::string> refusals[] = {
      {0400, "the journal is not a regular file or cannot be opened: Permission denied"},
      {0660, "the journal may be written by others than its owner nobody; chmod go-w " + journal +
                 " makes it the owner's alone; nothing was touched"},
  };
  for (const auto& [mode, says] : refusals) {
    std::string bytes = at.Read("j");
    chmod(journal.c_str(), mode);
    ProgramResult writable = RunProgram({"--undo", journal}, "/");
    EXPECT_EQ(writable.out, "") << mode;
    EXPECT_EQ(writable.err, "vestralo: " + journal + ": " + says + "\n") << mode;
    EXPECT_EQ(writable.exit_code, 3) << mode;
    EXPECT_EQ(dir.Snapshot(), adopted) << mode;
    EXPECT_EQ(at.Read("j"), bytes) << mode;
  }
  chmod(journal.c_str(), 0600);
  ProgramResult undone = RunProgram({"--undo", journal}, "/");
  EXPECT_EQ(undone.exit_code, 0);
  EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"A.FAX", kPlain}}));
}

}  // namespace
}  // namespace vestralo::test
