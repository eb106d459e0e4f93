// Every file call of a run failing with every errno the host can give it, over one directory:
// a marked file, a file that is not 2-D coded and two files to adopt. Each cell states the
// error line and number, and what is left of the files: nothing created, nothing changed but
// the header bytes that the adoption had written when the failure came.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>

#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/libfiu_run.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

const std::string kMarked = std::string(14, 'a') + "\x02" + std::string(25, 'a');
const std::string kNotCoded(2000, '\0');
const std::string kFirstToAdopt(40, 'c');
const std::string kSecondToAdopt(40, 'd');

// The report of a run that meets no fault, one entry a line.
const std::vector<std::string> kReport = {
    " Checking *.fax",
    "",
    " Checking A.FAX",
    " 2-D coded Fax with 2-D-Header, skipped",
    "",
    " Checking B.FAX",
    "....",
    " Not a 2-D coded Fax",
    "",
    " Checking C.FAX",
    "",
    "2-D coded Fax, adopting",
    "",
    " Checking D.FAX",
    "",
    "2-D coded Fax, adopting",
    "",
    "have fun",
};

// Where a fault stops the run: the number of report lines printed before the error line.
constexpr int kAtListing = 1;
constexpr int kAtMarkedFile = 3;      // sampling A.FAX
constexpr int kAtMarkedVerdict = 4;   // closing A.FAX after its verdict
constexpr int kAtFirstDate = 9;       // reading the date of C.FAX under /D=
constexpr int kAtFirstSampling = 10;  // sampling C.FAX
constexpr int kAtFirstAdoption = 12;  // adopting C.FAX

enum class Kind {
  kEnds,          // the error report ends the run
  kGoesOn,        // the call is retried or the failure does not matter: a normal run
  kFindsNothing,  // the listing counts as empty: no file is checked
  kSkipsFirst,    // the date of C.FAX cannot be read: it is skipped under /D=
};

struct Outcome {
  Kind kind = Kind::kGoesOn;
  int code = 0;
  int printed = 0;   // report lines before the error line
  int rewrites = 0;  // header bytes of C.FAX written before the failure
};

Outcome Ends(int code, int printed, int rewrites = 0) {
  return {Kind::kEnds, code, printed, rewrites};
}
const Outcome kGoesOn = {};
const Outcome kFindsNothing = {Kind::kFindsNothing};
const Outcome kSkipsFirst = {Kind::kSkipsFirst};

struct Expected {
  std::string out;
  int code;
  std::map<std::string, std::string> files;
};

Expected ExpectedRun(const Outcome& outcome, bool age_limit) {
  std::vector<std::string> lines = kReport;
  if (age_limit) lines[0] = " Checking all *.fax since 1 days";
  std::map<std::string, std::string> files = {{"A.FAX", kMarked},
                                              {"B.FAX", kNotCoded},
                                              {"C.FAX", kFirstToAdopt},
                                              {"D.FAX", kSecondToAdopt}};
  switch (outcome.kind) {
    case Kind::kEnds:
      lines.resize(static_cast<std::size_t>(outcome.printed));
      lines.push_back("Error # " + std::to_string(outcome.code) + "  occured");
      files["C.FAX"] = PartlyAdopted(kFirstToAdopt, outcome.rewrites);
      break;
    case Kind::kGoesOn:
      files["C.FAX"] = Adopted(kFirstToAdopt);
      files["D.FAX"] = Adopted(kSecondToAdopt);
      break;
    case Kind::kFindsNothing:
      lines = {lines[0], "", "have fun"};
      break;
    case Kind::kSkipsFirst:
      lines.erase(lines.begin() + kAtFirstDate, lines.begin() + kAtFirstAdoption);
      files["D.FAX"] = Adopted(kSecondToAdopt);
      break;
  }
  return {BannerLines() + Lines(lines), outcome.code, files};
}

void MakeFixture(const TempDir& dir) {
  dir.Write("A.FAX", kMarked);
  dir.Write("B.FAX", kNotCoded);
  dir.Write("C.FAX", kFirstToAdopt);
  dir.Write("D.FAX", kSecondToAdopt);
}

// Every name in the directory, of whatever kind, so that a file left behind shows.
std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename());
  }
  return names;
}

std::string ErrnoName(int error) {
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : "no errno";
}

// The line on standard error: for a run that the error report ends, the file or directory
// concerned, inside the run's directory, and the error number; for a listing that failed, the
// directory. A normal run writes none.
void ExpectStderrLine(const std::string& err, const Outcome& outcome, const TempDir& dir,
                      const std::string& what) {
  std::string head = "vestralo: " + std::filesystem::canonical(dir.path()).string();
  switch (outcome.kind) {
    case Kind::kEnds:
      EXPECT_TRUE(err.starts_with(head) &&
                  err.ends_with(" (error " + std::to_string(outcome.code) + ")\n") &&
                  err.find('\n') + 1 == err.size())
          << what << ": " << err;
      break;
    case Kind::kFindsNothing:
      EXPECT_TRUE(err.starts_with(head + ": ") && err.ends_with("; no file was checked\n"))
          << what << ": " << err;
      break;
    default:
      EXPECT_EQ(err, "") << what;
  }
}

class FaultMatrix : public testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("fiu-run")) GTEST_SKIP() << "fiu-run is not installed (package fiu-utils)";
  }
};

struct LibfiuCell {
  std::string point;
  int error;
  Outcome outcome;
  bool every_call = false;
};

// Runs the program over the fixture under each cell's fault; with `cold`, the fixture's pages
// are first dropped from memory, so that its reads wait for the disk.
void RunLibfiuCells(std::span<const LibfiuCell> cells, bool cold) {
  LibfiuRun libfiu;
  for (const LibfiuCell& cell : cells) {
    std::string command = "enable name=" + cell.point +
                          (cell.error != 0 ? ",failinfo=" + std::to_string(cell.error) : "") +
                          (cell.every_call ? "" : ",onetime");
    std::string what = command + " (" + ErrnoName(cell.error) + ")";
    TempDir dir;
    MakeFixture(dir);
    if (cold) {
      for (const std::string& name : Names(dir)) ASSERT_TRUE(dir.Evict(name)) << name;
    }
    ProgramResult result = libfiu.Run(command, dir.path());
    Expected expected = ExpectedRun(cell.outcome, false);
    EXPECT_EQ(result.out, expected.out) << what;
    EXPECT_EQ(result.exit_code, expected.code) << what;
    ExpectStderrLine(result.err, cell.outcome, dir, what);
    EXPECT_EQ(dir.Snapshot(), expected.files) << what;
    EXPECT_EQ(Names(dir).size(), 4u) << what;
  }
}

// libfiu fails the first call of its kind (or every call, for the listing and the console), so
// these cells are the first close (of A.FAX), the first write (of C.FAX), the open that holds
// the working directory, which the listed one is opened from, and the writes of the report.
// The files themselves are opened relative to the listed directory, and the listing reads its
// handle with getdents64, calls that libfiu does not reach: they are failed through the seam
// below.
TEST_F(FaultMatrix, FirstCallOfEachKindFailsInTheBinary) {
  const std::string write = "posix/io/rw/pwrite";
  const std::string close = "posix/io/oc/close";
  const std::string list = "posix/io/oc/open";
  const std::string report = "posix/io/rw/write";
  const LibfiuCell cells[] = {
      {write, ENOSPC, Ends(61, kAtFirstAdoption)},
      {write, EDQUOT, Ends(61, kAtFirstAdoption)},
      {write, EFBIG, Ends(61, kAtFirstAdoption)},
      {write, EIO, Ends(57, kAtFirstAdoption)},
      {write, EROFS, Ends(70, kAtFirstAdoption)},
      {write, EPERM, Ends(75, kAtFirstAdoption)},
      {write, EBADF, Ends(75, kAtFirstAdoption)},
      {write, EINVAL, Ends(75, kAtFirstAdoption)},
      {write, EAGAIN, Ends(70, kAtFirstAdoption)},
      {write, ENXIO, Ends(68, kAtFirstAdoption)},
      {write, EINTR, kGoesOn},
      {close, EIO, Ends(57, kAtMarkedVerdict)},
      {close, ENOSPC, Ends(61, kAtMarkedVerdict)},
      {close, EDQUOT, Ends(61, kAtMarkedVerdict)},
      {close, EINTR, Ends(75, kAtMarkedVerdict)},
      {close, EBADF, Ends(75, kAtMarkedVerdict)},
      {close, EIO, Ends(57, kAtMarkedVerdict), true},
      {list, EINTR, kGoesOn},
      {list, EACCES, kFindsNothing, true},
      {list, ENOENT, kFindsNothing, true},
      {list, ENOTDIR, kFindsNothing, true},
      {list, ELOOP, kFindsNothing, true},
      {list, EIO, Ends(57, kAtListing), true},
      {list, ESTALE, Ends(57, kAtListing), true},
      {list, EMFILE, Ends(67, kAtListing), true},
      {list, ENFILE, Ends(67, kAtListing), true},
      {list, ENOMEM, Ends(7, kAtListing), true},
      {list, ENXIO, Ends(68, kAtListing), true},
      {list, ENOMEDIUM, Ends(71, kAtListing), true},
  };
  RunLibfiuCells(cells, false);
  // The report is lost where it cannot be written, and the run goes on all the same.
  LibfiuRun libfiu;
  for (int error : {EIO, ENOSPC, EPIPE}) {
    TempDir dir;
    MakeFixture(dir);
    ProgramResult result =
        libfiu.Run("enable name=" + report + ",failinfo=" + std::to_string(error), dir.path());
    EXPECT_EQ(result.out, "") << ErrnoName(error);
    EXPECT_EQ(result.exit_code, 0) << ErrnoName(error);
    // libfiu fails the writes to standard error too, so the line that says so is lost as well;
    // the command-line tests see it with a real full disk and a real closed pipe.
    EXPECT_EQ(result.err, "") << ErrnoName(error);
    EXPECT_EQ(dir.Snapshot(), ExpectedRun(kGoesOn, false).files) << ErrnoName(error);
  }
}

// A read that finds its bytes in memory makes no call that libfiu can fail, so these cells read
// a fixture that is not in memory. Which file's read is the first to wait for the disk is the
// kernel's to say (the read that does not wait may start the disk and find it done), so only
// the cells that go on whichever read they meet are here; the reads that fail are failed
// through the seam below, as the first read of the run.
TEST_F(FaultMatrix, ReadsFromTheDiskAreMadeAgainAndReadOnInTheBinary) {
  {
    TempDir probe;
    probe.Write("A.FAX", kMarked);
    if (!probe.Evict("A.FAX")) GTEST_SKIP() << "the page cache keeps the files here";
  }
  const std::string read = "posix/io/rw/pread";
  const LibfiuCell cells[] = {
      {read, EINTR, kGoesOn},
      {"posix/io/rw/pread/reduce", 0, kGoesOn, true},  // short reads are read on
  };
  RunLibfiuCells(cells, true);
}

// The calls that libfiu cannot single out (the N-th of a kind) or cannot reach at all (the
// opens of the files, fstat, flock and fcntl in them; the listing's reading; the date read),
// failed through the platform seam.
TEST(FaultMatrixSeam, LaterCallsAndCallsBelowThePreload) {
  struct Cell {
    Fault fault;
    Outcome outcome;
    bool age_limit = false;
  };
  // Counted over the run: opens and closes 1 A.FAX, 2 B.FAX, 3 C.FAX's sampling and 4 its
  // adoption; reads 1 to 4 the same; under /D= each file's date read comes first.
  std::vector<Cell> cells;
  auto add = [&cells](Call call, int nth, const std::vector<std::pair<int, int>>& codes,
                      int printed, int rewrites = 0) {
    for (auto [error, code] : codes) {
      cells.push_back({{call, nth, error}, Ends(code, printed, rewrites)});
    }
  };
  const std::vector<std::pair<int, int>> open_codes = {
      {EACCES, 75},       {EPERM, 75},     {ENOENT, 53},    {ENOTDIR, 76},     {EMFILE, 67},
      {ENFILE, 67},       {ENOMEM, 7},     {EROFS, 70},     {EIO, 57},         {ELOOP, 75},
      {ENXIO, 68},        {ENODEV, 68},    {ENOMEDIUM, 71}, {EMEDIUMTYPE, 72}, {EWOULDBLOCK, 70},
      {ENOLCK, 75},       {ETXTBSY, 75},   {EISDIR, 75},    {EREMOTEIO, 57},   {ESTALE, 57},
      {ENAMETOOLONG, 75}, {EOVERFLOW, 75},
  };
  add(Call::OpenFile, 1, open_codes, kAtMarkedFile);
  add(Call::OpenFile, 3, open_codes, kAtFirstSampling);
  add(Call::OpenFile, 4, open_codes, kAtFirstAdoption);
  add(Call::ReadAt, 1,
      {{EIO, 57},
       {EISDIR, 75},
       {EINVAL, 75},
       {EBADF, 75},
       {EAGAIN, 70},
       {ENXIO, 68},
       {EOVERFLOW, 75}},
      kAtMarkedFile);
  const std::vector<std::pair<int, int>> read_codes = {
      {EIO, 57}, {ENXIO, 68}, {EAGAIN, 70}, {EISDIR, 75}, {ENOMEDIUM, 71}};
  add(Call::ReadAt, 3, read_codes, kAtFirstSampling);
  add(Call::ReadAt, 4, read_codes, kAtFirstAdoption);  // byte 13, before any write
  const std::vector<std::pair<int, int>> write_codes = {
      {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61},  {EIO, 57},   {EROFS, 70},
      {EPERM, 75},  {EBADF, 75},  {EAGAIN, 70}, {ENXIO, 68}, {ENOMEDIUM, 71}};
  // C.FAX's header goes in two writes, byte 13 and then bytes 15 and 16 together; a failure
  // part-way through the second leaves byte 15 written.
  add(Call::WriteAt, 1, write_codes, kAtFirstAdoption, 0);
  add(Call::WriteAt, 2, write_codes, kAtFirstAdoption, 1);
  for (auto [error, code] : write_codes) {
    cells.push_back({{Call::WriteAt, 2, error, false, 1}, Ends(code, kAtFirstAdoption, 2)});
  }
  const std::vector<std::pair<int, int>> close_codes = {
      {EIO, 57}, {ENOSPC, 61}, {EDQUOT, 61}, {EINTR, 75}, {EBADF, 75}};
  add(Call::Close, 3, close_codes, kAtFirstSampling);
  add(Call::Close, 4, close_codes, kAtFirstAdoption, 3);  // after both writes
  // The date read of C.FAX: its own open (5) and close (5) besides the lookup and the stamp.
  cells.push_back({{Call::LookUp, 3, EIO}, Ends(57, kAtFirstDate), true});
  cells.push_back({{Call::LookUp, 3, ENOENT}, kSkipsFirst, true});
  cells.push_back({{Call::OpenFile, 5, EIO}, Ends(57, kAtFirstDate), true});
  cells.push_back({{Call::OpenFile, 5, EWOULDBLOCK}, kSkipsFirst, true});
  cells.push_back({{Call::FileStamp, 3, EIO}, Ends(57, kAtFirstDate), true});
  cells.push_back({{Call::FileStamp, 3, EOVERFLOW}, kSkipsFirst, true});
  cells.push_back({{Call::Close, 5, ENOMEDIUM}, Ends(71, kAtFirstDate), true});
  cells.push_back({{Call::Close, 5, EBADF}, kGoesOn, true});
  // The listing, failing every time it is asked: the open of its directory, and its reading.
  cells.push_back({{Call::OpenDirectory, 1, EACCES, true}, kFindsNothing});
  cells.push_back({{Call::OpenDirectory, 1, ENOENT, true}, kFindsNothing});
  cells.push_back({{Call::OpenDirectory, 1, EIO, true}, Ends(57, kAtListing)});
  cells.push_back({{Call::OpenDirectory, 1, ENFILE, true}, Ends(67, kAtListing)});
  cells.push_back({{Call::ListDirectory, 1, EACCES, true}, kFindsNothing});
  cells.push_back({{Call::ListDirectory, 1, ENOENT, true}, kFindsNothing});
  cells.push_back({{Call::ListDirectory, 1, EOVERFLOW, true}, kFindsNothing});
  cells.push_back({{Call::ListDirectory, 1, EIO, true}, Ends(57, kAtListing)});
  cells.push_back({{Call::ListDirectory, 1, EMFILE, true}, Ends(67, kAtListing)});

  for (const Cell& cell : cells) {
    std::string what = std::string(CallName(cell.fault.call)) + " #" +
                       std::to_string(cell.fault.nth) + " " + ErrnoName(cell.fault.error) +
                       " after " + std::to_string(cell.fault.moved);
    TempDir dir;
    MakeFixture(dir);
    FaultPlatform platform(dir.path());
    platform.faults = {cell.fault};
    int code = vestralo::RunProgram(platform, cell.age_limit ? "/D=1" : "", {});
    Expected expected = ExpectedRun(cell.outcome, cell.age_limit);
    EXPECT_EQ(platform.out, expected.out) << what;
    EXPECT_EQ(code, expected.code) << what;
    EXPECT_EQ(dir.Snapshot(), expected.files) << what;
    EXPECT_EQ(Names(dir).size(), 4u) << what;
  }
}

// Faults that the kernel makes for real. A file size limit below the header fails the first
// header write with EFBIG, and sends SIGXFSZ, whose default would kill the run half-way.
TEST(FaultMatrixReal, FileSizeLimitIsADiskFullAndNotADeath) {
  TempDir dir;
  MakeFixture(dir);
  ProcessSetup setup;
  setup.file_size_limit = 12;
  ProgramProcess process({}, dir.path(), setup);
  ProgramResult result = process.Wait();
  Expected expected = ExpectedRun(Ends(61, kAtFirstAdoption), false);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.exit_code, 61);
  EXPECT_EQ(result.err, "vestralo: " + std::filesystem::canonical(dir / "C.FAX").string() +
                            ": Disk full (error 61)\n");
  EXPECT_EQ(dir.Snapshot(), expected.files);
}

}  // namespace
}  // namespace vestralo::test
