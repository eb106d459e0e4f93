/*
 * Builds the archive on disk, with WriteFile making each file's directories on the way, so that
 * only the empty 2026/FEB needs a call of its own.
 */
#include "support/archive_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace vestralo::test {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void MakeArchive(const fs::path& root, const fs::path& outside) {
  WriteFile(root / "A.FAX", kArchiveToAdopt);
  WriteFile(root / "M.FAX", kArchiveMarked);
  WriteFile(root / "2026/JAN/B.FAX", kArchiveToAdopt);
  WriteFile(root / "2026/JAN/Z.FAX", kArchiveNotCoded);
  fs::create_directories(root / "2026/FEB");
  WriteFile(root / kArchiveLongName / "L.FAX", kArchiveToAdopt);
  WriteFile(root / "RO/Q.FAX", kArchiveToAdopt);
  WriteFile(root / "RO/R.FAX", kArchiveToAdopt);
  WriteFile(root / "RO/S.FAX", kArchiveToAdopt);
  // The mode is set after the bytes are written, as an ordinary user could not open a read-only
  // file for writing.
  chmod((root / "RO/R.FAX").c_str(), 0444);
  WriteFile(root / "old/O.FAX", kArchiveToAdopt);
  // Access and modification time. They too must follow the write, which would set the modification
  // time to now.
  struct timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
  utimensat(AT_FDCWD, (root / "old/O.FAX").c_str(), times, 0);
  WriteFile(root / kArchiveHighName / "H.FAX", kArchiveToAdopt);
  WriteFile(outside / "X.FAX", kArchiveToAdopt);
  fs::create_directory_symlink(root / "2026", root / "LINK");
  fs::create_directory_symlink(outside, root / "OUT");
}

}  // namespace vestralo::test
