#include "run/host_options.h"

#include <algorithm>
#include <array>

namespace vestralo {

namespace {

// One row per option: its names, its line of the usage, and what it sets.
struct HostOption {
  std::array<std::string_view, 3> names;  // the first that is empty ends them
  std::string_view usage;
  void (*take)(HostOptions& options);
};

constexpr HostOption kHostOptions[] = {
    {{"-h", "--help", "-?"},
     "show this help and exit",
     [](HostOptions& options) { options.help = true; }},
    {{"--version"},
     "show the version and exit",
     [](HostOptions& options) { options.version = true; }},
    {{"-n", "--dry-run"},
     "make the same run and report, but write nothing",
     [](HostOptions& options) { options.run.dry_run = true; }},
    {{"--verify"},
     "adopt only what the image data confirms as 2-D coded",
     [](HostOptions& options) { options.run.verify = true; }},
};

constexpr std::string_view kEndOfOptions = "--";

// The switches of the command text, for the usage only: the driver reads them.
constexpr std::array<std::array<std::string_view, 2>, 3> kSwitches = {{
    {"/F=PATTERN", "the files to check (default *.fax); quote the pattern"},
    {"/D=DAYS", "check only files dated at most DAYS days before today"},
    {"/H, /?", "show the report's own help text"},
}};

constexpr std::size_t kUsageColumn = 20;

const HostOption* FindOption(std::string_view word) {
  for (const HostOption& option : kHostOptions) {
    for (std::string_view name : option.names) {
      if (name.empty()) break;
      if (word == name) return &option;
    }
  }
  return nullptr;
}

void AddUsageLine(std::string& usage, std::string_view left, std::string_view text) {
  std::string line = "  ";
  line += left;
  line.resize(std::max(line.size() + 1, kUsageColumn), ' ');
  usage += line;
  usage += text;
  usage += '\n';
}

}  // namespace

HostOptions ReadHostOptions(std::span<const std::string_view> words) {
  HostOptions options;
  bool options_ended = false;
  bool any_command_word = false;
  for (std::string_view word : words) {
    if (options_ended || !word.starts_with('-')) {
      if (any_command_word) options.tail += ' ';
      options.tail += word;
      any_command_word = true;
      continue;
    }
    if (word == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    if (const HostOption* option = FindOption(word)) {
      option->take(options);
    } else if (options.error.empty()) {
      options.error = "unknown option '" + std::string(word) + "'";
    }
  }
  if (!options.error.empty()) options.error += " (see vestralo --help)";
  return options;
}

std::string HostUsage() {
  std::string usage = "Usage: vestralo [OPTION]... [/F=PATTERN] [/D=DAYS]\n";
  usage += "Give 2-D coded fax files the header mark that declares them.\n\nOptions:\n";
  for (const HostOption& option : kHostOptions) {
    std::string names;
    for (std::string_view name : option.names) {
      if (name.empty()) break;
      if (!names.empty()) names += ", ";
      names += name;
    }
    AddUsageLine(usage, names, option.usage);
  }
  AddUsageLine(usage, kEndOfOptions, "end the options: every later word is command text");
  usage += "Switches:\n";
  for (const auto& [form, text] : kSwitches) AddUsageLine(usage, form, text);
  usage +=
      "\nOptions may stand anywhere. Name files with /F=PATTERN, not as bare words, and\n"
      "quote the pattern for the shell: vestralo '/F=*.FAX'\n"
      "Full documentation: man vestralo\n";
  return usage;
}

std::string VersionLine() { return "vestralo " VESTRALO_VERSION "\n"; }

}  // namespace vestralo
