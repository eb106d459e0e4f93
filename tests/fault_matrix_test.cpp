// Every file call of a run failing through the platform seam with every host error the host
// can give it, over the fault matrix's directory (support/fault_matrix_fixture.h), against the
// host's own platform: the POSIX one on Linux, the Windows one under Wine. Each cell names the
// host error as each host has it; the outcome is the same on both.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run/run_driver.h"
#include "support/fault_matrix_fixture.h"
#include "support/fault_platform.h"
#include "support/host_platform.h"

namespace vestralo::test {
namespace {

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
      {VESTRALO_HOST_ERROR(EACCES, ERROR_ACCESS_DENIED), 75},
      {VESTRALO_HOST_ERROR(EPERM, ERROR_PRIVILEGE_NOT_HELD), 75},
      {VESTRALO_HOST_ERROR(ENOENT, ERROR_FILE_NOT_FOUND), 53},
      {VESTRALO_HOST_ERROR(ENOTDIR, ERROR_DIRECTORY), 76},
      {VESTRALO_HOST_ERROR(EMFILE, ERROR_TOO_MANY_OPEN_FILES), 67},
      {VESTRALO_HOST_ERROR(ENFILE, ERROR_TOO_MANY_OPEN_FILES), 67},
      {VESTRALO_HOST_ERROR(ENOMEM, ERROR_NOT_ENOUGH_MEMORY), 7},
      {VESTRALO_HOST_ERROR(EROFS, ERROR_WRITE_PROTECT), 70},
      {VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), 57},
      {VESTRALO_HOST_ERROR(ELOOP, kErrorStoppedOnSymlink), 75},
      {VESTRALO_HOST_ERROR(ENXIO, ERROR_INVALID_DRIVE), 68},
      {VESTRALO_HOST_ERROR(ENODEV, ERROR_DEV_NOT_EXIST), 68},
      {VESTRALO_HOST_ERROR(ENOMEDIUM, ERROR_NOT_READY), 71},
      {VESTRALO_HOST_ERROR(EMEDIUMTYPE, ERROR_UNRECOGNIZED_MEDIA), 72},
      {VESTRALO_HOST_ERROR(EWOULDBLOCK, ERROR_SHARING_VIOLATION), 70},
      {VESTRALO_HOST_ERROR(ENOLCK, ERROR_NOT_LOCKED), 75},
      {VESTRALO_HOST_ERROR(ETXTBSY, ERROR_BUSY), 75},
      {VESTRALO_HOST_ERROR(EISDIR, kErrorDirectoryNotSupported), 75},
      {VESTRALO_HOST_ERROR(EREMOTEIO, ERROR_UNEXP_NET_ERR), 57},
      {VESTRALO_HOST_ERROR(ESTALE, ERROR_NETNAME_DELETED), 57},
      {VESTRALO_HOST_ERROR(ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE), 75},
      {VESTRALO_HOST_ERROR(EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW), 75},
  };
  add(Call::OpenFile, 1, open_codes, kAtMarkedFile);
  add(Call::OpenFile, 3, open_codes, kAtFirstSampling);
  add(Call::OpenFile, 4, open_codes, kAtFirstAdoption);
  add(Call::ReadAt, 1,
      {{VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), 57},
       {VESTRALO_HOST_ERROR(EISDIR, kErrorDirectoryNotSupported), 75},
       {VESTRALO_HOST_ERROR(EINVAL, ERROR_INVALID_PARAMETER), 75},
       {VESTRALO_HOST_ERROR(EBADF, ERROR_INVALID_HANDLE), 75},
       {VESTRALO_HOST_ERROR(EAGAIN, ERROR_LOCK_VIOLATION), 70},
       {VESTRALO_HOST_ERROR(ENXIO, ERROR_INVALID_DRIVE), 68},
       {VESTRALO_HOST_ERROR(EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW), 75}},
      kAtMarkedFile);
  const std::vector<std::pair<int, int>> read_codes = {
      {VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), 57},
      {VESTRALO_HOST_ERROR(ENXIO, ERROR_INVALID_DRIVE), 68},
      {VESTRALO_HOST_ERROR(EAGAIN, ERROR_LOCK_VIOLATION), 70},
      {VESTRALO_HOST_ERROR(EISDIR, kErrorDirectoryNotSupported), 75},
      {VESTRALO_HOST_ERROR(ENOMEDIUM, ERROR_NOT_READY), 71}};
  add(Call::ReadAt, 3, read_codes, kAtFirstSampling);
  add(Call::ReadAt, 4, read_codes, kAtFirstAdoption);  // byte 13, before any write
  const std::vector<std::pair<int, int>> write_codes = {
      {VESTRALO_HOST_ERROR(ENOSPC, ERROR_DISK_FULL), 61},
      {VESTRALO_HOST_ERROR(EDQUOT, ERROR_HANDLE_DISK_FULL), 61},
      {VESTRALO_HOST_ERROR(EFBIG, ERROR_FILE_TOO_LARGE), 61},
      {VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), 57},
      {VESTRALO_HOST_ERROR(EROFS, ERROR_WRITE_PROTECT), 70},
      {VESTRALO_HOST_ERROR(EPERM, ERROR_PRIVILEGE_NOT_HELD), 75},
      {VESTRALO_HOST_ERROR(EBADF, ERROR_INVALID_HANDLE), 75},
      {VESTRALO_HOST_ERROR(EAGAIN, ERROR_LOCK_VIOLATION), 70},
      {VESTRALO_HOST_ERROR(ENXIO, ERROR_INVALID_DRIVE), 68},
      {VESTRALO_HOST_ERROR(ENOMEDIUM, ERROR_NOT_READY), 71}};
  // C.FAX's header goes in two writes, byte 13 and then bytes 15 and 16 together; a failure
  // part-way through the second leaves byte 15 written.
  add(Call::WriteAt, 1, write_codes, kAtFirstAdoption, 0);
  add(Call::WriteAt, 2, write_codes, kAtFirstAdoption, 1);
  for (auto [error, code] : write_codes) {
    cells.push_back({{Call::WriteAt, 2, error, false, 1}, Ends(code, kAtFirstAdoption, 2)});
  }
  const std::vector<std::pair<int, int>> close_codes = {
      {VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), 57},
      {VESTRALO_HOST_ERROR(ENOSPC, ERROR_DISK_FULL), 61},
      {VESTRALO_HOST_ERROR(EDQUOT, ERROR_HANDLE_DISK_FULL), 61},
      {VESTRALO_HOST_ERROR(EINTR, ERROR_OPERATION_ABORTED), 75},
      {VESTRALO_HOST_ERROR(EBADF, ERROR_INVALID_HANDLE), 75}};
  add(Call::Close, 3, close_codes, kAtFirstSampling);
  add(Call::Close, 4, close_codes, kAtFirstAdoption, 3);  // after both writes
  // The date read of C.FAX: its own open (5) and close (5) besides the lookup and the stamp.
  cells.push_back({{Call::LookUp, 3, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)},
                   Ends(57, kAtFirstDate),
                   true});
  cells.push_back(
      {{Call::LookUp, 3, VESTRALO_HOST_ERROR(ENOENT, ERROR_FILE_NOT_FOUND)}, kSkipsFirst, true});
  cells.push_back({{Call::OpenFile, 5, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)},
                   Ends(57, kAtFirstDate),
                   true});
  cells.push_back({{Call::OpenFile, 5, VESTRALO_HOST_ERROR(EWOULDBLOCK, ERROR_SHARING_VIOLATION)},
                   kSkipsFirst,
                   true});
  cells.push_back({{Call::FileStamp, 3, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE)},
                   Ends(57, kAtFirstDate),
                   true});
  cells.push_back({{Call::FileStamp, 3, VESTRALO_HOST_ERROR(EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW)},
                   kSkipsFirst,
                   true});
  cells.push_back({{Call::Close, 5, VESTRALO_HOST_ERROR(ENOMEDIUM, ERROR_NOT_READY)},
                   Ends(71, kAtFirstDate),
                   true});
  cells.push_back(
      {{Call::Close, 5, VESTRALO_HOST_ERROR(EBADF, ERROR_INVALID_HANDLE)}, kGoesOn, true});
  // The listing, failing every time it is asked: the open of its directory, and its reading.
  cells.push_back({{Call::OpenDirectory, 1, VESTRALO_HOST_ERROR(EACCES, ERROR_ACCESS_DENIED), true},
                   kFindsNothing});
  cells.push_back(
      {{Call::OpenDirectory, 1, VESTRALO_HOST_ERROR(ENOENT, ERROR_PATH_NOT_FOUND), true},
       kFindsNothing});
  cells.push_back({{Call::OpenDirectory, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), true},
                   Ends(57, kAtListing)});
  cells.push_back(
      {{Call::OpenDirectory, 1, VESTRALO_HOST_ERROR(ENFILE, ERROR_TOO_MANY_OPEN_FILES), true},
       Ends(67, kAtListing)});
  cells.push_back({{Call::ListDirectory, 1, VESTRALO_HOST_ERROR(EACCES, ERROR_ACCESS_DENIED), true},
                   kFindsNothing});
  cells.push_back(
      {{Call::ListDirectory, 1, VESTRALO_HOST_ERROR(ENOENT, ERROR_PATH_NOT_FOUND), true},
       kFindsNothing});
  cells.push_back(
      {{Call::ListDirectory, 1, VESTRALO_HOST_ERROR(EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW), true},
       kFindsNothing});
  cells.push_back({{Call::ListDirectory, 1, VESTRALO_HOST_ERROR(EIO, ERROR_GEN_FAILURE), true},
                   Ends(57, kAtListing)});
  cells.push_back(
      {{Call::ListDirectory, 1, VESTRALO_HOST_ERROR(EMFILE, ERROR_TOO_MANY_OPEN_FILES), true},
       Ends(67, kAtListing)});

  HostPlatform platform_words;
  for (const Cell& cell : cells) {
    std::string what = std::string(CallName(cell.fault.call)) + " #" +
                       std::to_string(cell.fault.nth) + " " + std::to_string(cell.fault.error) +
                       " (" + platform_words.ErrorWords(cell.fault.error) + ")" + " after " +
                       std::to_string(cell.fault.moved);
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

}  // namespace
}  // namespace vestralo::test
