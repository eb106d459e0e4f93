// A whole tree in one run (-r): the walk's order and what it leaves out, the report that must
// equal, directory by directory, what runs started in each directory print, going on past
// errors (-k), and the walk against directories swapped under it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "run/run_driver.h"
#include "support/archive_tree.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

namespace fs = std::filesystem;

const std::string& kToAdopt = kArchiveToAdopt;
const std::string& kMarked = kArchiveMarked;

// The directories of the tree as the walk must take them: depth first, each before those in
// it, in byte order of their names, links left out. Paths relative to the root, "" first.
std::vector<std::string> WalkOrder(const fs::path& root, const std::string& relative = "") {
  std::vector<std::string> order = {relative};
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / relative)) {
    if (entry.is_directory() && !entry.is_symlink()) names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::vector<std::string> below =
        WalkOrder(root, relative.empty() ? name : relative + "/" + name);
    order.insert(order.end(), below.begin(), below.end());
  }
  return order;
}

// Items on one line as the report fits them: a line end before an item that does not fit on a
// line that holds something.
std::string Fitted(const std::vector<std::string>& items) {
  std::string line;
  std::size_t column = 0;
  for (const std::string& item : items) {
    if (column != 0 && column + item.size() > 80) {
      line += "\r\n";
      column = 0;
    }
    line += item;
    column += item.size();
  }
  return line + "\r\n";
}

// The summary line of a run started in the directory, with the directory's path put before
// the pattern's last component.
std::string SummaryBelow(const std::string& summary, const std::string& relative) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string item = path + "\\*.fax";
  if (summary.starts_with(" Checking all ")) {
    std::string days = summary.substr(summary.find(" since ") + 7);
    days.resize(days.size() - 5);  // " days"
    return Fitted({" Checking all ", item, " since ", days, " days"});
  }
  return Fitted({" Checking ", item});
}

struct Oracle {
  std::string report;
  int exit_code = 0;
};

// What a recursive run must print: the runs started in each directory of the walk, in its
// order, with the banner once, the summary line of each directory below the start as above,
// nothing for one without a match, up to the run that an error ends, else "have fun" once.
Oracle RunsDirectoryByDirectory(const std::vector<std::string>& words, const fs::path& root) {
  Oracle oracle{BannerLines(), 0};
  for (const std::string& relative : WalkOrder(root)) {
    std::vector<std::string> here = words;
    here.insert(here.end(), {"-C", (root / relative).string()});
    ProgramResult run = RunProgram(here, root);
    EXPECT_TRUE(run.out.starts_with(BannerLines())) << relative;
    std::string rest = run.out.substr(BannerLines().size());
    std::string summary = rest.substr(0, rest.find("\r\n"));
    std::string blocks = rest.substr(summary.size() + 2);
    bool ended = !blocks.ends_with(EndLines());
    if (!ended) blocks.resize(blocks.size() - EndLines().size());
    if (relative.empty()) {
      oracle.report += summary + "\r\n" + blocks;
    } else if (!blocks.empty()) {
      oracle.report += "\r\n" + SummaryBelow(summary, relative) + blocks;
    }
    if (oracle.exit_code == 0) oracle.exit_code = run.exit_code;
    if (ended) return oracle;
  }
  oracle.report += EndLines();
  return oracle;
}

TEST(Recursive, ReportEqualsTheRunsStartedInEachDirectory) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-k"}, {"/D=30"}, {"--verify"}, {"-n", "-k"}, {"-k", "/D=30", "--verify"},
  };
  for (const std::vector<std::string>& words : cases) {
    std::string what = ::testing::PrintToString(words);
    TempDir walked;
    TempDir started;
    TempDir outside;
    MakeArchive(walked.path(), outside.path());
    MakeArchive(started.path(), outside.path());

    std::vector<std::string> recursive = words;
    recursive.push_back("-r");
    ProgramResult run = RunProgram(recursive, walked.path());
    Oracle oracle = RunsDirectoryByDirectory(words, started.path());
    EXPECT_EQ(run.out, oracle.report) << what;
    EXPECT_EQ(run.exit_code, oracle.exit_code) << what;
    // The same files were written, and nothing through a link.
    if (oracle.report.ends_with(EndLines())) {
      EXPECT_EQ(walked.Snapshot(), started.Snapshot()) << what;
    }
    EXPECT_EQ(outside.Read("X.FAX"), kToAdopt) << what;
  }
}

TEST(Recursive, WithoutSubdirectoriesTheReportIsTheRunWithout) {
  for (std::vector<std::string> words :
       {std::vector<std::string>{"-n"}, {"-n", "/F=NONE.FAX"}, {"-n", "/F=*.*", "/D=3"}}) {
    TempDir dir;
    dir.Write("A.FAX", kToAdopt);
    dir.Write("B.FAX", kMarked);
    ProgramResult flat = RunProgram(words, dir.path());
    words.push_back("-r");
    ProgramResult walked = RunProgram(words, dir.path());
    EXPECT_EQ(walked.out, flat.out);
    EXPECT_EQ(walked.exit_code, flat.exit_code);
  }
}

TEST(Recursive, PatternItemKeepsTheTypedDirectoryAndDays) {
  TempDir dir;
  WriteFile(dir / "IN/A.FAX", kMarked);
  WriteFile(dir / "IN/2026/JAN/B.FAX", kMarked);
  ProgramResult run = RunProgram({"-r", "/F=IN\\*.FAX", "/D=30"}, dir.path());
  EXPECT_EQ(run.out, BannerLines() + Lines({" Checking all IN\\*.FAX since 30 days"}) +
                         MarkedBlock("A.FAX") +
                         Lines({"", " Checking all IN\\2026\\JAN\\*.FAX since 30 days"}) +
                         MarkedBlock("B.FAX") + EndLines());
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Recursive, NothingFoundIsSaidOnceForTheWholeTree) {
  TempDir dir;
  fs::create_directories(dir / "A/B");
  fs::create_directories(dir / "C");
  ProgramResult run = RunProgram({"-r"}, dir.path());
  EXPECT_EQ(run.out, Report(" Checking *.fax", ""));
  EXPECT_EQ(run.err,
            "vestralo: " + dir.path() + ": no file matches *.fax here or in a directory below\n");
  EXPECT_EQ(run.exit_code, 0);
}

// The faults that a directory below the start meets, made through the platform: one that cannot
// be listed finds nothing and is named; an error with a number ends the run, or with -k stands
// in the directory's place. (The handles are not run out for real: the sanitizers of the debug
// build need one to check a call's object.)
TEST(Recursive, DirectoryBelowTheStartThatCannotBeListed) {
  struct Case {
    Fault fault;
    bool keep_going;
    std::string report;  // after the start's part
    std::string err;
    int exit_code;
  } cases[] = {
      {{Call::ListDirectory, 2, EACCES},
       false,
       Lines({"", " Checking C\\*.fax"}) + MarkedBlock("C.FAX") + EndLines(),
       "/B: cannot be listed: Permission denied; no file there was checked\n",
       0},
      {{Call::OpenSubdirectory, 1, ENOENT},
       false,
       Lines({"", " Checking C\\*.fax"}) + MarkedBlock("C.FAX") + EndLines(),
       "/B: cannot be listed: No such file or directory; no file there was checked\n",
       0},
      {{Call::ListDirectory, 2, EIO},
       false,
       ErrorLine(57),
       "/B: Device I/O error (error 57)\n",
       57},
      // A tree deeper than the handles allow ends the run, -k or not.
      {{Call::OpenSubdirectory, 1, EMFILE},
       true,
       ErrorLine(67),
       "/B: Too many files (error 67)\n",
       67},
      {{Call::ListDirectory, 2, EIO},
       true,
       Lines({"", " Checking B\\*.fax"}) + ErrorLine(57) + Lines({"", " Checking C\\*.fax"}) +
           MarkedBlock("C.FAX") + EndLines(),
       "/B: Device I/O error (error 57); the run goes on\n",
       57},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("A.FAX", kMarked);
    WriteFile(dir / "B/B.FAX", kMarked);
    WriteFile(dir / "C/C.FAX", kMarked);
    FaultPlatform platform(dir.path());
    platform.faults = {c.fault};
    RunOptions options;
    options.recursive = true;
    options.keep_going = c.keep_going;
    int code = vestralo::RunProgram(platform, "", options);
    EXPECT_EQ(platform.out,
              BannerLines() + Lines({" Checking *.fax"}) + MarkedBlock("A.FAX") + c.report)
        << c.err;
    EXPECT_EQ(platform.err, "vestralo: " + dir.path() + c.err);
    EXPECT_EQ(code, c.exit_code) << c.err;
  }
}

TEST(Recursive, KeepGoingEndsWithTheFirstErrorEvenAfterABreak) {
  TempDir dir;
  dir.Write("A.FAX", kToAdopt);
  dir.Write("B.FAX", kToAdopt);
  dir.Write("C.FAX", kToAdopt);
  chmod((dir / "A.FAX").c_str(), 0444);
  FaultPlatform platform(dir.path());
  platform.before = [&](Call call, const std::string& path) {
    if (call == Call::OpenFile && path == dir / "C.FAX") platform.break_at_next_check = true;
  };
  RunOptions options;
  options.keep_going = true;
  int code = vestralo::RunProgram(platform, "", options);
  EXPECT_EQ(platform.out, BannerLines() + Lines({" Checking *.fax"}) +
                              FileBlock("A.FAX", {"", "2-D coded Fax, adopting"}) + ErrorLine(75) +
                              AdoptedBlock("B.FAX") + Lines({"", " Checking C.FAX"}) + "*Break*");
  EXPECT_EQ(code, 75);
  EXPECT_EQ(dir.Read("B.FAX"), Adopted(kToAdopt));
  EXPECT_EQ(dir.Read("C.FAX"), kToAdopt);
}

// A journal that cannot be written ends the run with -k too: no later file could be undone.
TEST(Recursive, KeepGoingStopsAtAJournalThatCannotBeWritten) {
  TempDir dir;
  dir.Write("A.FAX", kToAdopt);
  WriteFile(dir / "B/B.FAX", kToAdopt);
  FaultPlatform platform(dir.path());
  platform.faults = {{Call::AppendDurably, 2, ENOSPC}};  // the first is the journal's header
  RunOptions options;
  options.recursive = true;
  options.keep_going = true;
  options.journal = dir / "run.journal";
  int code = vestralo::RunProgram(platform, "", options);
  EXPECT_EQ(code, 61);
  EXPECT_TRUE(platform.out.ends_with(ErrorLine(61))) << platform.out;
  EXPECT_EQ(dir.Read("A.FAX"), kToAdopt);
  EXPECT_EQ(dir.Read("B/B.FAX"), kToAdopt);
}

// The walk holds each directory while it works below it: a directory renamed away and replaced
// by a link to another tree while the walk is in it, or while it is in a directory below it,
// sends no write and no further walk into the other tree.
TEST(Recursive, DirectorySwappedForALinkWhileTheWalkIsBelowItRedirectsNothing) {
  for (std::string swapped_at : {"IN/C.FAX", "IN/SUB/D.FAX"}) {
    TempDir dir;
    TempDir elsewhere;
    for (const TempDir* tree : {&dir, &elsewhere}) {
      WriteFile(*tree / "IN/C.FAX", kToAdopt);
      WriteFile(*tree / "IN/SUB/D.FAX", kToAdopt);
      WriteFile(*tree / "IN/SUB/DEEP/E.FAX", kToAdopt);
    }
    FaultPlatform platform(dir.path());
    bool swapped = false;
    platform.before = [&](Call call, const std::string& path) {
      if (call != Call::OpenFile || swapped || path != dir / swapped_at) return;
      swapped = true;
      fs::rename(dir / "IN", dir / "HELD");
      fs::create_directory_symlink(elsewhere / "IN", dir / "IN");
    };
    RunOptions options;
    options.recursive = true;
    int code = vestralo::RunProgram(platform, "", options);
    EXPECT_TRUE(swapped) << swapped_at;
    EXPECT_EQ(code, 0) << swapped_at << platform.out;
    EXPECT_EQ(dir.Read("HELD/C.FAX"), Adopted(kToAdopt)) << swapped_at;
    EXPECT_EQ(dir.Read("HELD/SUB/D.FAX"), Adopted(kToAdopt)) << swapped_at;
    EXPECT_EQ(dir.Read("HELD/SUB/DEEP/E.FAX"), Adopted(kToAdopt)) << swapped_at;
    EXPECT_EQ(
        elsewhere.Snapshot(),
        (std::map<std::string, std::string>{
            {"IN/C.FAX", kToAdopt}, {"IN/SUB/D.FAX", kToAdopt}, {"IN/SUB/DEEP/E.FAX", kToAdopt}}))
        << swapped_at;
  }
}

// The same swap made for real while the program is held at the system call that opens the file
// (C.FAX in IN, D.FAX in the directory below it) for its sampling.
TEST(Recursive, DirectorySwappedWhileTheProgramIsHeldBelowItRedirectsNothing) {
  for (std::string held_at : {"C.FAX", "D.FAX"}) {
    TempDir dir;
    TempDir elsewhere;
    for (const TempDir* tree : {&dir, &elsewhere}) {
      WriteFile(*tree / "IN/C.FAX", kToAdopt);
      WriteFile(*tree / "IN/SUB/D.FAX", kToAdopt);
    }
    LaunchOptions setup;
    setup.traced = true;
    ProgramProcess process({"-r"}, dir.path(), setup);
    bool held = process.child().HoldAt([&](const SystemCall& call) {
      return (call.number == SYS_openat &&
              MemoryText(process.child().pid(), call.arguments[1]) == held_at) ||
             StartsTheEnd(call);
    });
    ASSERT_TRUE(held) << held_at;
    fs::rename(dir / "IN", dir / "HELD");
    fs::create_directory_symlink(elsewhere / "IN", dir / "IN");
    process.child().Release();
    ProgramResult result = process.Wait();
    EXPECT_EQ(result.exit_code, 0) << held_at << result.err;
    EXPECT_EQ(dir.Read("HELD/C.FAX"), Adopted(kToAdopt)) << held_at;
    EXPECT_EQ(dir.Read("HELD/SUB/D.FAX"), Adopted(kToAdopt)) << held_at;
    EXPECT_EQ(elsewhere.Snapshot(), (std::map<std::string, std::string>{
                                        {"IN/C.FAX", kToAdopt}, {"IN/SUB/D.FAX", kToAdopt}}))
        << held_at;
  }
}

// A cold tree is advised from directory to directory, each file once and before its open, and
// only through the handle of the directory that the walk holds at the time.
TEST(Recursive, ReadAheadRunsOnAcrossDirectoriesThroughHeldHandlesOnly) {
  TempDir dir;
  std::vector<std::string> files;
  for (std::string directory : {"", "A/", "A/B/", "C/", "D/"}) {
    for (std::string name : {"F1.FAX", "F2.FAX", "F3.FAX"}) {
      WriteFile(dir / (directory + name), kMarked);
      files.push_back(dir / (directory + name));
    }
  }
  FaultPlatform platform(dir.path());
  platform.cached = false;
  RunOptions options;
  options.recursive = true;
  EXPECT_EQ(vestralo::RunProgram(platform, "", options), 0);
  for (const std::string& file : files) {
    auto advised = std::find(platform.log.begin(), platform.log.end(), "advise " + file);
    auto opened = std::find(platform.log.begin(), platform.log.end(), "open-read " + file);
    EXPECT_NE(opened, platform.log.end()) << file;
    if (file == files.front()) continue;  // its read was the first to wait
    EXPECT_LT(advised, opened) << file;
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "advise " + file), 1) << file;
  }
  // An advice through a handle that is closed would name no directory of the tree.
  for (const std::string& entry : platform.log) {
    if (entry.starts_with("advise ")) {
      EXPECT_NE(std::find(files.begin(), files.end(), entry.substr(7)), files.end()) << entry;
    }
  }
}

}  // namespace
}  // namespace vestralo::test
