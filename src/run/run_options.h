// What the host options ask of the run.
#pragma once

#include <string>

namespace vestralo {

struct RunOptions {
  bool dry_run = false;     // open every file read-only and write nothing
  bool verify = false;      // adopt only what the image data confirms as 2-D coded
  std::string journal;      // the journal of the adoptions, when one is asked for
  bool recursive = false;   // the directories below the start directory too
  bool keep_going = false;  // an error that a file or a directory meets does not end the run
  bool json = false;        // JSON Lines on standard output in place of the report
  bool summary = false;     // the totals on standard error, whatever it is
};

}  // namespace vestralo
