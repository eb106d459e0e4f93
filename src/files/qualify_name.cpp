#include "files/qualify_name.h"

#include "base/ascii.h"
#include "base/run_error.h"

namespace vestralo {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The letter that begins a qualified name of the drive: "A" for 1 to "Z" for 26, "@" for 0.
char DriveLetter(int drive) { return static_cast<char>('A' - 1 + drive); }

bool IsRefused(unsigned char c) {
  return c < 0x20 ||
         std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

class Qualifier {
 public:
  explicit Qualifier(std::string& out) : out_(out) {}

  /// Qualifies the rest after the prefix that `out` holds; returns whether the last component
  /// holds a wildcard.
  bool Run(std::string_view rest) {
    StartComponent();
    for (char typed : rest) {
      char c = ToUpperAscii(typed);
      if (IsRefused(static_cast<unsigned char>(c))) RaiseError(ErrorNumber::BadFileName);
      if (IsSeparator(c)) {
        if (!EndComponent()) out_ += c;
        StartComponent();
      } else {
        Add(c);
      }
    }
    EndComponent();
    return wildcard_;
  }

 private:
  void StartComponent() {
    start_ = out_.size();
    dots_ = 0;
    name_ = 0;
    extension_ = 0;
    in_extension_ = false;
    wildcard_ = false;
  }

  void Add(char c) {
    if (dots_ > 0) {
      // A component that starts with "." is "." or "..", nothing else.
      if (c != '.' || dots_ == 2) RaiseError(ErrorNumber::BadFileName);
      ++dots_;
      out_ += c;
      return;
    }
    if (c == '.') {
      if (in_extension_) RaiseError(ErrorNumber::BadFileName);
      if (out_.size() == start_) {
        dots_ = 1;
      } else {
        in_extension_ = true;
      }
      out_ += c;
      return;
    }
    if (!in_extension_ && name_ == kNameLength) {
      out_ += '.';
      in_extension_ = true;
    }
    std::size_t& length = in_extension_ ? extension_ : name_;
    if (in_extension_ && length == kExtensionLength) return;  // dropped
    out_ += c;
    ++length;
    if (c == '*' || c == '?') wildcard_ = true;
  }

  // Drops a "." or ".." component with what it names; returns whether it was dropped, in
  // which case the separator that ends it is dropped too.
  bool EndComponent() {
    if (dots_ == 0) return false;
    out_.erase(start_);
    if (dots_ == 2) {
      // out_ ends with the separator before "..": drop the component before that one.
      std::size_t before = out_.find_last_of("\\/", out_.size() - 2);
      if (before == std::string::npos || before < 2) RaiseError(ErrorNumber::BadFileName);
      out_.erase(before + 1);
    }
    dots_ = 0;
    wildcard_ = false;
    return true;
  }

  std::string& out_;
  std::size_t start_ = 0;
  int dots_ = 0;
  std::size_t name_ = 0;
  std::size_t extension_ = 0;
  bool in_extension_ = false;
  bool wildcard_ = false;
};

}  // namespace

int DriveOf(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return 0;
  char letter = ToUpperAscii(text[0]);
  if (letter < 'A' || letter > 'Z') RaiseError(ErrorNumber::DeviceUnavailable);
  return letter - 'A' + 1;
}

int DriveOfQualified(std::string_view qualified) { return qualified[0] - DriveLetter(0); }

QualifiedName QualifyName(std::string_view text, int drive, const std::string* current_directory,
                          std::size_t limit) {
  QualifiedName qualified;
  QualifyName(text, drive, current_directory, limit, qualified);
  return qualified;
}

void QualifyName(std::string_view text, int drive, const std::string* current_directory,
                 std::size_t limit, QualifiedName& qualified) {
  if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
  std::string& out = qualified.text;
  out.assign(1, DriveLetter(drive));
  out += ':';
  if (text.empty() || !IsSeparator(text[0])) {
    if (current_directory == nullptr) RaiseError(ErrorNumber::DeviceUnavailable);
    out += *current_directory;
    if (out.back() != '\\') out += '\\';
  }
  qualified.wildcard = Qualifier(out).Run(text);
  if (out.size() > limit) RaiseError(ErrorNumber::BadFileName);
}

std::string DosDirectory(std::string_view host_path) {
  std::string dos;
  for (std::size_t i = 0; i < host_path.size();) {
    std::size_t end = host_path.find('/', i);
    if (end == std::string_view::npos) end = host_path.size();
    if (end > i) {
      dos += '\\';
      dos += host_path.substr(i, end - i);
    }
    i = end + 1;
  }
  return dos.empty() ? "\\" : dos;
}

}  // namespace vestralo
