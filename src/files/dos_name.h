// The 8.3 names of the fax software's file system and the matching of its wildcards.
#pragma once

#include <string>
#include <string_view>

namespace vestralo {

/// Whether a host file name is a valid 8.3 name: 1 to 8 name bytes, optionally "." and 1 to 3
/// extension bytes, with no blank, no control byte and none of " * + , . / : ; < = > ? [ \ ] |.
bool IsShortName(std::string_view name);

/// A search pattern's last component, matched the way the find service matches it: name and
/// extension are separate fields padded with blanks to 8 and 3, "*" turns the rest of its field
/// into "?", "?" matches any byte including the padding blank, letters match without regard to
/// case.
class NamePattern {
 public:
  explicit NamePattern(std::string_view component);
  bool Matches(std::string_view name) const;

 private:
  std::string fields_;  // 11 bytes, upper-cased
};

}  // namespace vestralo
