#include "run/host_options.h"

#include <utility>

namespace vestralo {

namespace {

// For "--journal" and "--undo": where their file name goes, with `word` turned into the name
// (the next word, taken off the line, or the text after "="); nullptr for any other word. A
// missing or empty name is noted in `missing`.
std::string* FileOption(std::string_view& word, std::span<const std::string_view> words,
                        std::size_t& i, HostOptions& options) {
  for (auto [name, value] : {std::pair{std::string_view("--journal"), &options.run.journal},
                             std::pair{std::string_view("--undo"), &options.undo}}) {
    if (word == name) {
      word = i + 1 < words.size() ? words[++i] : std::string_view();
    } else if (word.starts_with(name) && word.substr(name.size()).starts_with('=')) {
      word.remove_prefix(name.size() + 1);
    } else {
      continue;
    }
    if (word.empty() && options.missing.empty()) options.missing = name;
    return value;
  }
  return nullptr;
}

}  // namespace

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
    } else if (std::string* value = FileOption(word, words, i, options)) {
      *value = word;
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
