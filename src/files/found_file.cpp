#include "files/found_file.h"

namespace vestralo {

bool QualifiedNameFits(std::string_view directory, std::string_view name, std::size_t limit) {
  // As QualifyName writes it: the root directory ends with its "\" already.
  std::size_t length = 2 + directory.size() + (directory.ends_with('\\') ? 0 : 1) + name.size();
  return length <= limit;
}

}  // namespace vestralo
