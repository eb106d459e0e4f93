/*
 * Sorts the argument words in one pass into options and command text, and builds the usage text. A
 * word that begins with "-" is looked up in the option table, and its row's function stores the
 * result in HostOptions; words that are neither options nor their arguments are joined into the
 * tail. An error does not stop the pass: the first one is kept as a message. Nothing here prints
 * or acts on an option, which is left to the caller.
 */
#include "run/host_options.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vestralo {

namespace {

// What an option that takes an argument calls it: in the usage, and when it is missing.
struct Argument {
  std::string_view name;
  std::string_view what;
  bool may_be_empty;  // an empty argument is taken as given, not refused as missing
};

constexpr Argument kFile = {"FILE", "a file name", false};
// An empty directory changes nothing, as with the other tools that take -C.
constexpr Argument kDirectory = {"DIR", "a directory name", true};

// One row per option: its names, its argument (none for nullptr), its line of the usage, and
// what it sets. The usage is printed from these rows, so no option can go unlisted in it.
struct HostOption {
  // A row with fewer than three names leaves the rest as empty views, and both loops over the
  // names rely on that to stop.
  std::array<std::string_view, 3> names;  // the first that is empty ends them
  const Argument* argument;
  std::string_view usage;
  // Gets an empty argument for an option that takes none. A lambda without captures converts to
  // this pointer, which lets the table be constexpr.
  void (*take)(HostOptions& options, std::string_view argument);
};

constexpr HostOption kHostOptions[] = {
    {{"-h", "--help", "-?"},
     nullptr,
     "show this help and exit",
     [](HostOptions& options, std::string_view) { options.help = true; }},
    {{"--version"},
     nullptr,
     "show the version and exit",
     [](HostOptions& options, std::string_view) { options.version = true; }},
    {{"-C", "--directory"},
     &kDirectory,
     "work in DIR as if started there (any host directory)",
     [](HostOptions& options, std::string_view directory) {
       // Added rather than assigned, so "-C a -C b" keeps both in order; --journal and --undo
       // assign, and there the last one given wins.
       options.directories.emplace_back(directory);
     }},
    {{"-n", "--dry-run"},
     nullptr,
     "make the same run and report, but write nothing",
     [](HostOptions& options, std::string_view) { options.run.dry_run = true; }},
    {{"--verify"},
     nullptr,
     "adopt only what the image data confirms as 2-D coded",
     [](HostOptions& options, std::string_view) { options.run.verify = true; }},
    {{"--journal"},
     &kFile,
     "record every adoption in FILE first, for --undo",
     [](HostOptions& options, std::string_view file) { options.run.journal = file; }},
    {{"--undo"},
     &kFile,
     "put back what the journal FILE records, and exit",
     [](HostOptions& options, std::string_view file) { options.undo = file; }},
    // Over an archive: the whole tree, past errors, and an account of the run.
    {{"-r", "--recursive"},
     nullptr,
     "check the directories below the start directory too",
     [](HostOptions& options, std::string_view) { options.run.recursive = true; }},
    {{"-k", "--keep-going"},
     nullptr,
     "go on past an error that a file or a directory meets",
     [](HostOptions& options, std::string_view) { options.run.keep_going = true; }},
    {{"--json"},
     nullptr,
     "JSON Lines, an object per file or undo line, in place of the report",
     [](HostOptions& options, std::string_view) { options.run.json = true; }},
    {{"--summary"},
     nullptr,
     "write the totals on standard error, terminal or not",
     [](HostOptions& options, std::string_view) { options.run.summary = true; }},
};

constexpr std::string_view kEndOfOptions = "--";

// The switches of the command text, for the usage only: the driver reads them.
constexpr std::array<std::array<std::string_view, 2>, 3> kSwitches = {{
    {"/F=PATTERN", "the files to check (default *.fax); quote the pattern"},
    {"/D=DAYS", "check only files dated at most DAYS days before today"},
    {"/H, /?", "show the report's own help text"},
}};

constexpr std::size_t kUsageColumn = 24;

// A null option means that no row fits. The joined argument is a view into the word, so it must
// not outlive it.
struct Match {
  const HostOption* option = nullptr;
  std::string_view name;
  std::optional<std::string_view> joined;  // the argument of "--name=ARGUMENT"
};

Match FindOption(std::string_view word) {
  for (const HostOption& option : kHostOptions) {
    for (std::string_view name : option.names) {
      if (name.empty()) break;
      if (word == name) return {&option, name, std::nullopt};
      // Only an option with an argument can match a longer word, so flags do not combine: "-rn" is
      // unknown, and so is "--version=1".
      if (option.argument == nullptr || !word.starts_with(name)) continue;
      if (!name.starts_with("--")) return {&option, name, word.substr(name.size())};
      // The word is longer than the name here, since an equal one returned above, so the index is
      // in range. "--journal=a" gives "a", while "--journalx" fits no row.
      if (word[name.size()] == '=') return {&option, name, word.substr(name.size() + 1)};
    }
  }
  return {};
}

void AddUsageLine(std::string& usage, std::string_view left, std::string_view text) {
  std::string line = "  ";
  line += left;
  // At least one blank parts the two columns. "-C, --directory DIR" is 19 characters, 21 with the
  // indent, and is padded to 24; a left part of 22 or more would push its text to the right
  // instead.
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
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (options_ended || !word.starts_with('-')) {
      // A flag and not a test of the tail, since an empty word counts too: "" and then "/F=A" give
      // " /F=A".
      if (any_command_word) options.tail += ' ';
      options.tail += word;
      any_command_word = true;
      continue;
    }
    // Tested only while options are still being read, so a second "--" is command text; one right
    // after "--journal" has already been taken as its FILE.
    if (word == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    Match match = FindOption(word);
    if (match.option == nullptr) {
      if (options.error.empty()) options.error = "unknown option '" + std::string(word) + "'";
      continue;
    }
    std::optional<std::string_view> argument = match.joined;
    if (match.option->argument != nullptr) {
      // An empty joined argument still counts as given: "--journal=" does not reach for the next
      // word and is refused, while "--directory=" passes an empty name on.
      if (!argument && i + 1 < words.size()) argument = words[++i];
      if (!argument || (argument->empty() && !match.option->argument->may_be_empty)) {
        if (options.error.empty()) {
          options.error = "option '" + std::string(match.name) + "' needs " +
                          std::string(match.option->argument->what);
        }
        continue;
      }
    }
    match.option->take(options, argument.value_or(std::string_view()));
  }
  // An empty FILE was refused above, so with no error so far an empty string here means that the
  // option was not given.
  if (options.error.empty() && !options.undo.empty() &&
      (!options.run.journal.empty() || any_command_word)) {
    options.error = "--undo takes neither --journal nor a command text";
  }
  if (!options.error.empty()) options.error += " (see vestralo --help)";
  return options;
}

std::string HostUsage() {
  std::string usage =
      "Usage: vestralo [OPTION]... [/F=PATTERN] [/D=DAYS]\n"
      "  or:  vestralo [-n] [-C DIR]... --undo FILE\n";
  usage += "Give 2-D coded fax files the header mark that declares them.\n\nOptions:\n";
  for (const HostOption& option : kHostOptions) {
    std::string names;
    for (std::string_view name : option.names) {
      if (name.empty()) break;
      if (!names.empty()) names += ", ";
      names += name;
    }
    if (option.argument != nullptr) {
      names += ' ';
      names += option.argument->name;
    }
    AddUsageLine(usage, names, option.usage);
  }
  AddUsageLine(usage, kEndOfOptions, "end the options: every later word is command text");
  usage += "Switches:\n";
  for (const auto& [form, text] : kSwitches) AddUsageLine(usage, form, text);
  usage +=
      "\nOptions may stand anywhere. Name files with /F=PATTERN, not as bare words, and\n"
      "quote the pattern for the shell: vestralo ";
  // The quote comes from a macro as a character, so it cannot be joined to the literals around it
  // and is added separately on both sides of the example.
  constexpr char kQuote = VESTRALO_SHELL_QUOTE;
  usage += kQuote;
  usage += "/F=*.FAX";
  usage += kQuote;
  usage +=
      "\n"
      "The directories of a pattern are 8.3 names; -C DIR enters any directory first.\n"
      "Over an archive, first vestralo -r -n --verify, then\n"
      "vestralo -r --verify --journal FILE;\n"
      "vestralo --undo FILE puts every adopted file back as it was.\n"
      "Full documentation: " VESTRALO_DOCUMENTATION "\n";
  return usage;
}

std::string VersionLine() { return "vestralo " VESTRALO_VERSION "\n"; }

}  // namespace vestralo
