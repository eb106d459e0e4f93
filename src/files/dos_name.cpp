/*
 * Checks 8.3 names and matches them against wildcard patterns. Pattern and name are both laid out
 * as the same 11 upper-cased bytes, 8 for the name and 3 for the extension, so a match is a plain
 * comparison position by position. The validity check is separate: matching does not reject
 * malformed names, so callers that need valid ones must test for that themselves.
 */
#include "files/dos_name.h"

#include "base/ascii.h"

namespace vestralo {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

bool IsNameByte(unsigned char c) {
  return c > 0x20 && std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) ==
                         std::string_view::npos;
}

// The name's two fields, padded with blanks, for a name or pattern of at most 8.3 bytes; a
// pattern's "*" fills the rest of its field with "?".
std::string Fields(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  std::string fields;
  auto add = [&fields](std::string_view field, std::size_t width) {
    std::size_t start = fields.size();
    for (char c : field.substr(0, width)) {
      if (c == '*') break;
      fields += c;
    }
    bool star = field.substr(0, width).find('*') != std::string_view::npos;
    fields.append(width - (fields.size() - start), star ? '?' : ' ');
  };
  add(base, kNameLength);
  add(extension, kExtensionLength);
  return ToUpperAscii(fields);
}

}  // namespace

bool IsShortName(std::string_view name) {
  // The split is at the first dot; a second one falls in the extension, where IsNameByte refuses
  // it.
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > kNameLength || extension.size() > kExtensionLength) {
    return false;
  }
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view field : {base, extension}) {
    for (char c : field) {
      if (!IsNameByte(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

NamePattern::NamePattern(std::string_view component) : fields_(Fields(component)) {}

bool NamePattern::Matches(std::string_view name) const {
  std::string fields = Fields(name);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i] != '?' && fields_[i] != fields[i]) return false;
  }
  return true;
}

}  // namespace vestralo
