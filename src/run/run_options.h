// What the host options ask of the run.
#pragma once

#include <string>

namespace vestralo {

struct RunOptions {
  bool dry_run = false;  // open every file read-only and write nothing
  bool verify = false;   // adopt only what the image data confirms as 2-D coded
  std::string journal;   // the journal of the adoptions, when one is asked for
};

}  // namespace vestralo
