// What the host options ask of the run.
#pragma once

namespace vestralo {

struct RunOptions {
  bool dry_run = false;  // open every file read-only and write nothing
  bool verify = false;   // adopt only what the image data confirms as 2-D coded
};

}  // namespace vestralo
