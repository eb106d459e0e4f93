// The host services on Windows: the only place, with its entry point, that includes the host's
// headers. Host errors are Win32 error codes. Host paths are UTF-8; one that begins with a single
// "/" lies on the current drive, "/" being its root, as the files layer's one drive C: asks; any
// other is a Windows path as the user gave it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vestralo {

/// Prepares the process for a run, once, at the entry point: a missing standard handle is
/// opened on NUL (so that no file the program opens can receive console output), the host's
/// critical-error boxes are turned off (a drive not ready is an error of the run, not a
/// dialog) and Ctrl+C and Ctrl+Break become the break request.
void PrepareProcess();

/// The UTF-16 text of UTF-8 text, as the host's wide calls take names and command lines.
std::wstring WideOf(std::string_view utf8);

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

  /// The host path as a full Windows path ("C:\dir" or "\\server\share\dir"), made whole
  /// against the working directory that the platform holds, by the program itself: no name in
  /// it is taken for a device ("aux", "con", "nul.txt"), "." and ".." are dropped with the name
  /// before. Empty where the working directory cannot be had.
  std::wstring FullPath(std::string_view host_path);
  /// The same in the long-path form ("\\?\C:\dir"), which passes every name as it stands.
  std::wstring WindowsPath(std::string_view host_path);
  /// Holds the process's working directory, at the first call that needs it: 0, or the Win32
  /// error that its open met.
  int HoldWorkingDirectory();
  /// Opens the directory at the full path, from the held working directory where it lies
  /// below it. Returns 0 or a Win32 error.
  int OpenDirectoryAt(const std::wstring& full, NativeHandle& directory);
  /// Opens the entry `name` of the open directory (relative to the directory's handle), or
  /// with kWorkingDirectory the host path `name`; never creating it and never following a
  /// reparse point. Returns 0 or a Win32 error.
  int OpenEntry(int directory, const std::string& name, std::uint32_t access, std::uint32_t share,
                std::uint32_t options, NativeHandle& file);
  /// Stores the native handle in the first free slot; returns the slot's number, which is the
  /// handle that the interface gives out.
  int StoreHandle(NativeHandle handle);
  /// The native handle stored under the handle number, or null.
  NativeHandle Native(int handle) const;

  // Open files and directories, by handle number; a free one holds none. A directory is held
  // without delete sharing, so that it cannot be renamed or removed while the run works in it.
  std::vector<NativeHandle> slots_;
  std::vector<unsigned char> listing_buffer_;
  // The working directory: its handle, held from the first call that needs it, and its full
  // path, which `-C` changes; the process's own stays where it was.
  int working_ = -1;
  int working_error_ = 0;
  std::wstring working_path_;
};

}  // namespace vestralo
