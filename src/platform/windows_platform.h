// The host services on Windows: the only place, with its entry point, that includes the host's
// headers. Host errors are Win32 error codes. Host paths are UTF-8; one that begins with a single
// "/" lies on the current drive, "/" being its root, as the files layer's one drive C: asks; any
// other is a Windows path as the user gave it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace vestralo {

/// Prepares the process for a run, once, at the entry point: a missing standard handle is
/// opened on NUL (so that no file the program opens can receive console output), the host's
/// critical-error boxes are turned off (a drive not ready is an error of the run, not a
/// dialog) and Ctrl+C and Ctrl+Break become the break request.
void PrepareProcess();

/// The UTF-8 text of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8Of(std::wstring_view wide);

/// The command text's bytes in the OEM code page, as a DOS program was given its command tail
/// (in code page 437 where the OEM code page is a double-byte one).
/// False when a character has no byte there: a stand-in such as "?" would change the pattern.
bool OemBytesOf(std::string_view utf8, std::string& bytes);

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform() = default;
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

#define VESTRALO_DECLARE_CALL(result, name, parameters, arguments) result name parameters override;
  VESTRALO_PLATFORM_CALLS(VESTRALO_DECLARE_CALL)
#undef VESTRALO_DECLARE_CALL

 private:
  using NativeHandle = void*;

  /// An open file or directory. A directory, held without delete sharing so that it cannot be
  /// renamed or removed while the run works in it, keeps the long name of each entry under the
  /// name its listing gave it.
  struct Slot {
    NativeHandle handle = nullptr;
    std::unordered_map<std::string, std::wstring> long_names;
  };

  /// The host path as a full Windows path, in the long-path form.
  std::wstring WindowsPath(std::string_view host_path);
  /// The host path as a full Windows path, as Windows writes it.
  std::wstring FullPath(std::string_view host_path);
  /// Opens the entry `name` of the open directory (by its long name, relative to the
  /// directory's handle), or with kWorkingDirectory the host path `name`; never creating it and
  /// never following a reparse point. Returns 0 or a Win32 error.
  int OpenEntry(int directory, const std::string& name, std::uint32_t access, std::uint32_t share,
                std::uint32_t options, NativeHandle& file);
  int Adopt(NativeHandle handle);
  NativeHandle Native(int handle) const;

  std::vector<Slot> slots_;  // by handle number; a free one holds no handle
  std::vector<unsigned char> listing_buffer_;
};

}  // namespace vestralo
