// Options in the host's style: words that begin with "-", wherever they stand up to "--". The
// usage text is made from the same table that reads them, so the two cannot drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_options.h"

namespace vestralo {

struct HostOptions {
  bool help = false;     // -h, --help, -?
  bool version = false;  // --version
  RunOptions run;        // -n, --dry-run, --verify, --journal FILE
  std::string undo;      // --undo FILE: the journal to undo instead of a run
  std::string error;     // what is wrong with the first bad option word, when there is one
  std::string tail;      // the words that are no options, joined by single blanks
  // -C DIR, --directory DIR: the directories to enter in their order, each from the one before.
  std::vector<std::string> directories;
};

/// Takes the host options out of the words; "--" ends them, and every word after it is command
/// text. Every word is read before any option acts, so one bad word makes the whole line an
/// error. An option that takes an argument takes the next word, whatever it holds, or what
/// follows its "=" (the rest of the word for a one-letter option, as in "-CDIR").
HostOptions ReadHostOptions(std::span<const std::string_view> words);

/// The host usage text for --help, with "\n" line ends.
std::string HostUsage();

/// The one line of --version, with its line end.
std::string VersionLine();

}  // namespace vestralo
