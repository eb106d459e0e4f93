// Qualifying what the user typed into a path of a drive (C:, the current one, unless the text
// names another), and the 8.3 names that the search finds and matches.
//
// The input is a mode byte (below 80h: the length limit; from 80h up: the host's limit), then
// the working directory as a host path, a NUL and the typed text. Without a NUL the working
// directory cannot be had and all after the mode byte is the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/run_error.h"
#include "files/dos_name.h"
#include "files/qualify_name.h"
#include "fuzz_check.h"

namespace {

using vestralo::NamePattern;

constexpr std::size_t kHostLimit = 4095;
constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

// A component of the typed part: never "." or "..", at most one ".", and the 8.3 form.
void CheckComponent(std::string_view component) {
  if (component.empty()) return;
  FUZZ_CHECK(component[0] != '.');
  std::size_t dot = component.find('.');
  FUZZ_CHECK(dot == std::string_view::npos ||
             component.find('.', dot + 1) == std::string_view::npos);
  FUZZ_CHECK(component.substr(0, dot).size() <= kNameLength);
  FUZZ_CHECK(dot == std::string_view::npos || component.size() - dot - 1 <= kExtensionLength);
}

void CheckQualified(const vestralo::QualifiedName& qualified, const std::string& prefix,
                    std::size_t limit) {
  const std::string& text = qualified.text;
  FUZZ_CHECK(text.size() <= limit);
  FUZZ_CHECK(text.starts_with(prefix.substr(0, 2)));
  // What stands of the working directory is the longest piece of it, up to a separator, that
  // the text begins with (a ".." may have dropped the rest); all after it was typed.
  std::size_t kept = prefix.size();
  while (kept > 2 && (prefix[kept - 1] != '\\' || text.compare(0, kept, prefix, 0, kept) != 0)) {
    --kept;
  }
  std::string_view typed = std::string_view(text).substr(kept);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= typed.size(); ++i) {
    if (i < typed.size()) {
      FUZZ_CHECK(!IsRefused(typed[i]));
      FUZZ_CHECK(typed[i] < 'a' || typed[i] > 'z');
      if (!IsSeparator(typed[i])) continue;
    }
    CheckComponent(typed.substr(start, i - start));
    start = i + 1;
  }
  std::string_view last = std::string_view(text).substr(text.find_last_of("\\/") + 1);
  FUZZ_CHECK(qualified.wildcard == (last.find_first_of("*?") != std::string_view::npos));
}

// 1 to 8 name bytes, optionally "." and 1 to 3 extension bytes, none of them a blank, a
// control byte or one of " * + , . / : ; < = > ? [ \ ] |.
bool IsValidShortName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "x" : name.substr(dot + 1);
  auto valid = [](std::string_view field, std::size_t longest) {
    return !field.empty() && field.size() <= longest &&
           std::all_of(field.begin(), field.end(), [](char c) {
             return static_cast<unsigned char>(c) > 0x20 &&
                    std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
           });
  };
  return valid(base, kNameLength) && valid(extension, kExtensionLength);
}

// A valid 8.3 name is found by "*.*", by "*" only without an extension, and, in either case,
// by itself and by no other name.
void CheckShortNames(std::string_view name, std::string_view other) {
  FUZZ_CHECK(vestralo::IsShortName(name) == IsValidShortName(name));
  if (!IsValidShortName(name)) return;
  std::string raised = vestralo::ToUpperAscii(name);
  FUZZ_CHECK(NamePattern("*.*").Matches(raised));
  FUZZ_CHECK(NamePattern("*").Matches(raised) == (name.find('.') == std::string_view::npos));
  FUZZ_CHECK(NamePattern(name).Matches(raised));
  FUZZ_CHECK(NamePattern(raised).Matches(name));
  if (IsValidShortName(other)) {
    FUZZ_CHECK(NamePattern(other).Matches(raised) == (vestralo::ToUpperAscii(other) == raised));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t limit = data[0] < 0x80 ? data[0] : kHostLimit;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t nul = rest.find('\0');
  std::optional<std::string> directory;
  std::string_view text = rest;
  if (nul != std::string_view::npos) {
    directory = vestralo::DosDirectory(rest.substr(0, nul));
    text = rest.substr(nul + 1);
  }

  bool has_drive = text.size() >= 2 && text[1] == ':';
  char letter = has_drive ? vestralo::ToUpperAscii(text[0]) : 'C';
  bool no_letter = letter < 'A' || letter > 'Z';
  std::string_view path = has_drive ? text.substr(2) : text;
  bool relative = path.empty() || !IsSeparator(path[0]);
  std::string prefix{letter, ':'};
  if (relative && directory) {
    prefix += *directory;
    if (prefix.back() != '\\') prefix += '\\';
  }

  try {
    int drive = vestralo::DriveOf(text);
    FUZZ_CHECK(!no_letter && drive == (has_drive ? letter - 'A' + 1 : 0));
    vestralo::QualifiedName qualified = vestralo::QualifyName(
        text, drive == 0 ? letter - 'A' + 1 : drive, directory ? &*directory : nullptr, limit);
    FUZZ_CHECK(directory || !relative);
    CheckQualified(qualified, prefix, limit);
    if (vestralo::IsShortName(text)) {
      FUZZ_CHECK(qualified.text == prefix + vestralo::ToUpperAscii(text) && !qualified.wildcard);
    }
  } catch (const vestralo::RunError& error) {
    FUZZ_CHECK(error.number == 64 || error.number == 68);
    FUZZ_CHECK((error.number == 68) == (no_letter || (relative && !directory)));
    // A valid 8.3 name in a known directory fails only for its length.
    if (vestralo::IsShortName(text) && directory) {
      FUZZ_CHECK(error.number == 64 && prefix.size() + text.size() > limit);
    }
  }
  // The text up to its first blank as a name, and what follows as another.
  std::size_t blank = std::min(text.find(' '), text.size());
  CheckShortNames(text.substr(0, blank), text.substr(std::min(blank + 1, text.size())));
  return 0;
}
