// The fault matrix in the built program on Linux: the first call of each kind failing through
// libfiu, and the faults that the kernel makes for real, over the fault matrix's directory
// (support/fault_matrix_fixture.h). The calls that libfiu cannot reach fail through the seam
// (fault_matrix_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>

#include "support/fault_matrix_fixture.h"
#include "support/libfiu_run.h"
#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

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
// (fault_matrix_test.cpp).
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

// Faults that the kernel makes for real. A file size limit below the header fails the first
// header write with EFBIG, and sends SIGXFSZ, whose default would kill the run half-way.
TEST(FaultMatrixReal, FileSizeLimitIsADiskFullAndNotADeath) {
  TempDir dir;
  MakeFixture(dir);
  LaunchOptions setup;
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
