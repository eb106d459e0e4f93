/*
 * Classifies a path by its root length, where zero means that it lacks that kind of root.
 */
#include "platform/host_path.h"

namespace vestralo {

bool IsWholeHostPath(std::string_view path) { return PosixRootLength(path) != 0; }

bool IsPlainHostPath(std::string_view path) {
  std::size_t root = PosixRootLength(path);
  return root != 0 && HoldsPlainNames(path.substr(root), "/");
}

// A path that both root checks accept counts as this host's own, so the answer is false.
bool IsOtherHostsPath(std::string_view path) {
  return !IsWholeHostPath(path) && WindowsRootLength(path) != 0;
}

}  // namespace vestralo
