#include "platform/host_path.h"

namespace vestralo {

bool IsWholeHostPath(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') {
    char letter = static_cast<char>(path[0] & ~0x20);
    return letter >= 'A' && letter <= 'Z';
  }
  if (!path.starts_with("//")) return false;
  // A share: its server and its name, neither empty; "//?/" and "//./" name devices instead.
  std::size_t server_end = path.find('/', 2);
  if (server_end == std::string_view::npos || server_end == 2) return false;
  std::string_view server = path.substr(2, server_end - 2);
  if (server == "?" || server == ".") return false;
  std::size_t share_end = path.find('/', server_end + 1);
  return share_end != std::string_view::npos && share_end > server_end + 1;
}

}  // namespace vestralo
