#include "run/host_options.h"

namespace vestralo {

HostOptions ReadHostOptions(std::span<const std::string_view> words) {
  HostOptions options;
  std::size_t i = 0;
  for (; i < words.size() && words[i].starts_with('-'); ++i) {
    std::string_view word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-h" || word == "--help" || word == "-?") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "-n" || word == "--dry-run") {
      options.run.dry_run = true;
    } else if (word == "--verify") {
      options.run.verify = true;
    } else if (options.unknown.empty()) {
      options.unknown = word;
    }
  }
  for (std::size_t first = i; i < words.size(); ++i) {
    if (i > first) options.tail += ' ';
    options.tail += words[i];
  }
  return options;
}

}  // namespace vestralo
