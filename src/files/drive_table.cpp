/*
 * Finds the drive that a text refers to and caches each drive's host root on first use. Qualifying
 * goes through the drive look-up first, so a drive without a usable root raises before its current
 * directory is asked for.
 */
#include "files/drive_table.h"

#include "base/run_error.h"

namespace vestralo {

int DriveTable::DriveFor(std::string_view text) {
  int drive = DriveOf(text);
  if (drive == 0) drive = platform_.CurrentDrive();
  // Called only for its raise; the root it returns is ignored here.
  RootOf(drive);
  return drive;
}

std::optional<std::string> DriveTable::CurrentDirectory(int drive) {
  int error;
  std::string directory = platform_.DriveDirectory(drive, error);
  if (error != 0) return std::nullopt;
  return DosDirectory(directory);
}

QualifiedName DriveTable::Qualify(std::string_view text) {
  int drive = DriveFor(text);
  std::optional<std::string> current = CurrentDirectory(drive);
  return QualifyName(text, drive, current ? &*current : nullptr, platform_.PathLimit());
}

const std::string& DriveTable::Root(std::string_view qualified) {
  return RootOf(DriveOfQualified(qualified));
}

const std::string& DriveTable::RootOf(int drive) {
  std::string& root = roots_.at(static_cast<std::size_t>(drive));
  if (root.empty()) {
    if (int error = platform_.DriveRoot(drive, root)) {
      // An empty entry means not yet known, so a failed root is asked for again next time.
      root.clear();
      RaiseError(
          platform_.ErrorNumberOf(error, HostCall::List).value_or(ErrorNumber::DeviceUnavailable));
    }
  }
  return root;
}

}  // namespace vestralo
