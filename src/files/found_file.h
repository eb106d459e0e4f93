// A file that the directory search found, as the parts that work on it name it.
#pragma once

#include <string>

namespace vestralo {

struct FoundFile {
  std::string name;       // the 8.3 name, as the report prints it
  std::string directory;  // where the search found it, in the "\dir\dir" form
};

}  // namespace vestralo
