#include "run/search_diagnosis.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/run_error.h"
#include "files/qualify_name.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

constexpr std::string_view kSeparators = "\\/";

// The host directory that the start of a pattern up to a separator (or an empty start) names.
std::string HostDirectoryOf(FileServices& files, std::string_view start) {
  return files.resolver.HostPath(files.drives.Qualify(start).text);
}

// Whether the 8.3 rules cut the component: more than 8 bytes before its "." or more than 3
// after it.
bool LongerThanShortName(std::string_view component) {
  std::size_t dot = component.find('.');
  if (dot == std::string_view::npos) return component.size() > 8;
  return dot > 8 || component.size() - dot - 1 > 3;
}

// The first directory component of the pattern that the 8.3 rules cut, where the directory
// before it exists and the cut name does not: why the pattern's directory was not found.
std::optional<std::string_view> CutComponent(FileServices& files, std::string_view pattern) {
  std::size_t start = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
  for (std::size_t end = pattern.find_first_of(kSeparators, start); end != std::string_view::npos;
       start = end + 1, end = pattern.find_first_of(kSeparators, start)) {
    std::string_view component = pattern.substr(start, end - start);
    if (LongerThanShortName(component) &&
        files.platform.IsDirectory(HostDirectoryOf(files, pattern.substr(0, start))) &&
        !files.platform.IsDirectory(HostDirectoryOf(files, pattern.substr(0, end + 1)))) {
      return component;
    }
  }
  return std::nullopt;
}

// The longest name of a directory in the host directory with which the name part of the
// pattern begins, and that leaves some of it after: "INBOX" for "INBOX*.FAX", where the shell
// took away the backslash of "INBOX\*.FAX".
std::optional<std::string> DirectoryBeginningName(FileServices& files, std::string_view name_part) {
  const SearchListing& listing = files.search.listing();
  std::vector<DirEntry> entries;
  if (files.platform.ListDirectory(listing.handle, entries) != 0) return std::nullopt;
  std::optional<std::string> longest;
  for (const DirEntry& entry : entries) {
    std::string upper = ToUpperAscii(entry.name);
    if (entry.regular || upper.size() >= name_part.size() || !name_part.starts_with(upper) ||
        (longest && longest->size() >= upper.size())) {
      continue;
    }
    std::string host_path = listing.host_directory;
    if (!host_path.ends_with('/')) host_path += '/';
    if (files.platform.IsDirectory(host_path + entry.name)) longest = upper;
  }
  return longest;
}

// The byte as the line shows it: quoted when printable, in hex otherwise.
std::string ByteText(char byte) {
  auto value = static_cast<unsigned char>(byte);
  if (value > 0x20 && value < 0x7F) return std::string("'") + byte + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", value);
  return hex;
}

}  // namespace

void SayWhyNoFileWasFound(RunOutput& output, FileServices& files, std::string_view pattern) {
  const DirectorySearch::Unlisted& unlisted = files.search.unlisted();
  std::vector<std::string> glyphs = files.platform.HighScreenGlyphs();
  HostErrorKind kind =
      unlisted.error == 0 ? HostErrorKind::Other : files.platform.KindOf(unlisted.error);
  if (kind == HostErrorKind::Missing || kind == HostErrorKind::NotADirectory) {
    std::string why = "no such directory";
    if (std::optional<std::string_view> cut = CutComponent(files, pattern)) {
      why += ", as " + ShownText(*cut, TextOrigin::Typed, glyphs) +
             " is not an 8.3 name; to reach it, run vestralo -C DIR";
    }
    output.Tell(unlisted.host_path, why + "; no file was checked");
    return;
  }
  if (unlisted.error != 0) {
    output.Tell(unlisted.host_path,
                files.platform.ErrorWords(unlisted.error) + "; no file was checked");
    return;
  }
  const std::string& host_directory = files.search.listing().host_directory;
  std::size_t split = pattern.find_last_of(kSeparators);
  std::size_t name_at = split == std::string_view::npos ? 0 : split + 1;
  if (pattern.size() >= 2 && pattern[1] == ':' && name_at < 2) name_at = 2;
  std::string_view name_part = pattern.substr(name_at);
  // A pattern with no name part searches for every name.
  std::string words = "no file matches " + ShownText(pattern, TextOrigin::Typed, glyphs) +
                      (name_part.empty() ? "*.*" : "");
  if (std::optional<std::string> directory = DirectoryBeginningName(files, name_part)) {
    std::string shown = ShownText(*directory, TextOrigin::Outside);
    words += "; " + shown +
             " is a directory here, so the shell probably took away a backslash: quote the "
             "pattern, as in '/F=" +
             ShownText(pattern.substr(0, name_at), TextOrigin::Typed, glyphs) + shown + "\\" +
             ShownText(name_part.substr(directory->size()), TextOrigin::Typed, glyphs) + "'";
  }
  output.Tell(host_directory, words);
}

std::string WhyThePatternIsBad(FileServices& files, std::string_view pattern) {
  int drive = files.drives.DriveFor(pattern);
  std::optional<std::string> current = files.drives.CurrentDirectory(drive);
  // Whether the pattern's first `length` bytes are refused as a name, with no length limit.
  auto refused = [&](std::size_t length) {
    try {
      QualifyName(pattern.substr(0, length), drive, current ? &*current : nullptr,
                  std::numeric_limits<std::size_t>::max());
    } catch (const RunError& error) {
      return error.number == static_cast<int>(ErrorNumber::BadFileName);
    }
    return false;
  };
  std::string words =
      "the pattern " + ShownText(pattern, TextOrigin::Typed, files.platform.HighScreenGlyphs());
  if (!refused(pattern.size())) return words + " is too long once its directory is put before it";
  // A byte refused stays refused in every longer start of the pattern: the shortest start that
  // is refused ends with it.
  std::size_t low = 1;
  std::size_t high = pattern.size();
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    if (refused(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  words += " cannot hold byte " + std::to_string(low) + " (" + ByteText(pattern[low - 1]) + ")";
  // "/F=A.FAX/D=1": the switch after the pattern needs a blank before it.
  if (pattern[low - 1] == '=' && low >= 3 && pattern[low - 3] == '/') {
    words += "; a switch needs a blank before it";
  }
  return words;
}

}  // namespace vestralo
