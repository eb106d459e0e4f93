// Asking the host ahead of time for the files that the run will come to, once it is seen that
// the files are not in memory: a cold directory is then read with many requests in flight
// instead of one file at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "files/path_resolver.h"
#include "files/qualify_name.h"
#include "platform/platform.h"

namespace vestralo {

/// Only advice is given: no file is opened for writing, locked or read ahead, and no handle is
/// held, so the open at a file's turn meets what stands there then, exactly as without it.
/// Each file is advised at most once, always before its turn, and only names that the search
/// found are advised. While the files read show no wait, nothing is advised at all.
class ReadAhead {
 public:
  /// How many files ahead of the turn are advised, and how much of each.
  static constexpr std::size_t kDepth = 32;
  static constexpr std::int64_t kLength = 25001;

  ReadAhead(Platform& platform, PathResolver& resolver)
      : platform_(platform), resolver_(resolver) {}

  /// A search found these names in the directory (in the "\dir\dir" form); both must stay as
  /// they are while the run works through them, until the next `Start`.
  void Start(std::span<const std::string> names, const std::string& directory);
  /// The run has come to the turn of names[turn]: the file kDepth ahead is advised.
  void Turn(std::size_t turn);
  /// A read of the current file had to wait for the device: from now on the files ahead are
  /// advised, the next kDepth of them at once.
  void NoteWait();
  /// Whether the files ahead are being advised.
  bool started() const { return started_; }

 private:
  void AdviseBefore(std::size_t end);

  Platform& platform_;
  PathResolver& resolver_;
  std::span<const std::string> names_;
  const std::string* directory_ = nullptr;
  std::size_t turn_ = 0;
  std::size_t advised_ = 0;  // names below this index were advised or had their turn
  bool started_ = false;
  QualifiedName qualified_;  // kept, so that advising a file allocates nothing
  std::string host_path_;
};

}  // namespace vestralo
