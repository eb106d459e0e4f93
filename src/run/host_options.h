// Options in the host's style: leading words that begin with "-".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "run/run_context.h"

namespace vestralo {

struct HostOptions {
  bool help = false;     // -h, --help, -?
  bool version = false;  // --version
  RunOptions run;        // -n, --dry-run, --verify, --journal FILE
  std::string undo;      // --undo FILE: the journal to undo instead of a run
  std::string unknown;   // the first word that is no host option, when there is one
  std::string missing;   // the first option that wants a file name and has none
  std::string tail;      // the words after the options, joined by single blanks
};

/// Takes the host options off the front of the words; "--" ends them. Every leading word is
/// read before any of them acts, so one unknown word makes the whole line an error. An option
/// that takes a file name takes the next word, or what follows its "=".
HostOptions ReadHostOptions(std::span<const std::string_view> words);

}  // namespace vestralo
