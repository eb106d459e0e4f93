// The host's drives as the run names them: which one is current, and each one's root and
// current directory.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "files/qualify_name.h"
#include "platform/platform.h"

namespace vestralo {

class DriveTable {
 public:
  explicit DriveTable(Platform& platform) : platform_(platform) {}

  /// The drive that the text names (see `DriveOf`), else the current one. Raises 68 for a
  /// drive that does not exist, and the critical error that the look-up of its root meets.
  int DriveFor(std::string_view text);
  /// The drive's current directory in its "\dir\dir" form; none when it cannot be had.
  std::optional<std::string> CurrentDirectory(int drive);
  /// Qualifies the text (see `QualifyName`) on the drive that it names, with that drive's
  /// current directory.
  QualifiedName Qualify(std::string_view text);
  /// The host path of the root directory of the drive that a qualified name begins with.
  /// Raises as `DriveFor`.
  const std::string& Root(std::string_view qualified);

 private:
  const std::string& RootOf(int drive);

  Platform& platform_;
  std::array<std::string, 27> roots_;  // by drive number, empty until asked for
};

}  // namespace vestralo
