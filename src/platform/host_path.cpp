/*
 * Judges paths by their text alone, with no call of the host, so either host's form can be
 * measured on both.
 */
#include "platform/host_path.h"

namespace vestralo {

std::size_t PosixRootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

std::size_t WindowsRootLength(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') {
    // Clearing bit 20h folds "c" (63h) to "C" (43h), so one range check takes both cases.
    char letter = static_cast<char>(path[0] & ~0x20);
    return letter >= 'A' && letter <= 'Z' ? 3 : 0;
  }
  if (!path.starts_with("//")) return 0;
  // A share: its server and its name, neither empty; "//?/" and "//./" name devices instead.
  std::size_t server_end = path.find('/', 2);
  if (server_end == std::string_view::npos || server_end == 2) return 0;
  std::string_view server = path.substr(2, server_end - 2);
  if (server == "?" || server == ".") return 0;
  std::size_t share_end = path.find('/', server_end + 1);
  // For "//srv/data/" the separators at 5 and 10 give 11; without the last "/" it is 0.
  return share_end != std::string_view::npos && share_end > server_end + 1 ? share_end + 1 : 0;
}

bool HoldsPlainNames(std::string_view names, std::string_view separators) {
  while (true) {
    std::size_t end = names.find_first_of(separators);
    std::string_view name = names.substr(0, end);
    // Empty `names`, as a bare root leaves, fail here too.
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string_view::npos) return true;
    names.remove_prefix(end + 1);
  }
}

}  // namespace vestralo
