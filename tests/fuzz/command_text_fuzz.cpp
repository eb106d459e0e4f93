// The command line: the host options, the command text, the switch values, and the help test
// of a whole run over the tail that the options leave.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "run/command_text.h"
#include "run/host_options.h"
#include "run/run_driver.h"

namespace {

using vestralo::fuzz::FuzzPlatform;

// Every directory lists as empty, so a run finds no file and the host is never touched.
class EmptyPlatform : public FuzzPlatform {
 public:
  EmptyPlatform() : FuzzPlatform("/fuzz/work") {}
  int OpenDirectory(const std::string&, int& handle) override {
    handle = -1;
    return 0;
  }
  int ListDirectory(int, std::vector<vestralo::DirEntry>& entries) override {
    entries.clear();
    return 0;
  }
};

void CheckCommandText(std::string_view tail, const std::string& text) {
  FUZZ_CHECK(text.find('\r') == std::string::npos);
  FUZZ_CHECK(text.empty() || text[0] != ' ');
  for (char c : text) FUZZ_CHECK(c < 'a' || c > 'z');
  // Raising a-z is the only change: the text is a raised piece of the tail.
  FUZZ_CHECK(vestralo::ToUpperAscii(tail).find(text) != std::string::npos);
}

void CheckSwitch(const std::string& text, std::string_view name) {
  std::optional<std::string> value = vestralo::SwitchValue(text, name);
  std::size_t at = text.find(name);
  FUZZ_CHECK(value.has_value() == (at != std::string::npos));
  if (!value) return;
  FUZZ_CHECK(value->find(' ') == std::string::npos);
  std::size_t start = at + name.size();
  FUZZ_CHECK(text.compare(start, value->size(), *value) == 0);
  std::size_t end = start + value->size();
  FUZZ_CHECK(end == text.size() || text[end] == ' ');
}

std::vector<std::string_view> SplitAtBlanks(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t start = 0;;) {
    std::size_t blank = line.find(' ', start);
    words.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos) return words;
    start = blank + 1;
  }
}

// Options count wherever they stand up to "--"; every other word, joined by blanks in its order,
// is the tail. --journal and --undo take the next word or what follows their "=", and --undo
// goes with neither --journal nor a tail. -C takes the next word or the rest of its own,
// --directory the next word or what follows its "=", an empty one too.
void CheckHostOptions(const std::vector<std::string_view>& words,
                      const vestralo::HostOptions& options) {
  std::string tail;
  bool ended = false, any_word = false;
  bool help = false, version = false, dry_run = false, verify = false, unknown = false;
  bool recursive = false, keep_going = false, json = false, summary = false;
  std::string journal, undo;
  std::vector<std::string> directories;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (!ended && (word.starts_with("-C") || word.starts_with("--directory"))) {
      bool is_short = word.starts_with("-C");
      std::string_view rest = word.substr(is_short ? 2 : std::string_view("--directory").size());
      if (rest.empty()) {
        if (i + 1 < words.size())
          directories.emplace_back(words[++i]);
        else
          unknown = true;
        continue;
      }
      if (is_short || rest.starts_with('=')) {
        directories.emplace_back(is_short ? rest : rest.substr(1));
        continue;
      }
    }
    std::string* file = nullptr;
    if (!ended && (word.starts_with("--journal") || word.starts_with("--undo"))) {
      std::string_view name = word.starts_with("--journal") ? "--journal" : "--undo";
      std::string_view rest = word.substr(name.size());
      if (rest.empty() || rest.starts_with('=')) {
        file = name == "--journal" ? &journal : &undo;
        word = rest.empty() ? (i + 1 < words.size() ? words[++i] : "") : rest.substr(1);
      }
    }
    if (file != nullptr) {
      if (word.empty())
        unknown = true;
      else
        *file = word;
    } else if (ended || !word.starts_with('-')) {
      if (any_word) tail += ' ';
      tail += word;
      any_word = true;
    } else if (word == "--") {
      ended = true;
    } else if (word == "-h" || word == "--help" || word == "-?") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "-n" || word == "--dry-run") {
      dry_run = true;
    } else if (word == "--verify") {
      verify = true;
    } else if (word == "-r" || word == "--recursive") {
      recursive = true;
    } else if (word == "-k" || word == "--keep-going") {
      keep_going = true;
    } else if (word == "--json") {
      json = true;
    } else if (word == "--summary") {
      summary = true;
    } else {
      unknown = true;
    }
  }
  if (!undo.empty() && (!journal.empty() || any_word)) unknown = true;
  FUZZ_CHECK(options.tail == tail);
  FUZZ_CHECK(options.help == help && options.version == version);
  FUZZ_CHECK(options.run.dry_run == dry_run && options.run.verify == verify);
  FUZZ_CHECK(options.run.recursive == recursive && options.run.keep_going == keep_going);
  FUZZ_CHECK(options.run.json == json && options.run.summary == summary);
  FUZZ_CHECK(options.run.journal == journal && options.undo == undo);
  FUZZ_CHECK(options.directories == directories);
  FUZZ_CHECK(options.error.empty() == !unknown);
}

// The help is shown exactly when the command text holds "/?" or "/H" outside the value of the
// first "/F="; otherwise the run ends normally or with an error that one of the switches caused.
void CheckRun(const std::string& tail, vestralo::RunOptions run_options) {
  static EmptyPlatform platform;
  platform.out.clear();
  std::string text = vestralo::CommandText(tail);
  std::string outside = text;
  if (std::optional<std::string> pattern = vestralo::SwitchValue(text, "/F=")) {
    outside.erase(text.find("/F=") + 3, pattern->size());
  }
  bool help = outside.find("/?") != std::string::npos || outside.find("/H") != std::string::npos;
  int code = vestralo::RunProgram(platform, tail, run_options);
  // The command text is raised, so no echo of it can hold these lower-case words.
  FUZZ_CHECK((platform.out.find("optional switches") != std::string::npos) == help);
  if (help) {
    FUZZ_CHECK(code == 0);
    return;
  }
  switch (code) {
    case 0:
      FUZZ_CHECK(platform.out.ends_with("\r\nhave fun\r\n"));
      break;
    case 6:
    case 13:
      FUZZ_CHECK(text.find("/D=") != std::string::npos);
      break;
    case 64:
    case 68:
      FUZZ_CHECK(text.find("/F=") != std::string::npos);
      break;
    default:
      FUZZ_CHECK(!"an exit code that no switch causes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);

  std::string text = vestralo::CommandText(line);
  CheckCommandText(line, text);
  CheckSwitch(text, "/F=");
  CheckSwitch(text, "/D=");

  std::vector<std::string_view> words = SplitAtBlanks(line);
  vestralo::HostOptions options = vestralo::ReadHostOptions(words);
  CheckHostOptions(words, options);
  // A journal at a fuzzed path would be made on the host: the journal has tests of its own.
  vestralo::RunOptions run = options.run;
  run.journal.clear();
  // The report is what the run is checked by here: the JSON account has tests of its own.
  run.json = false;
  CheckRun(options.tail, run);
  return 0;
}
