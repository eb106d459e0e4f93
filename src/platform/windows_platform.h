// The host services on Windows: the only place, with its entry point, that includes the host's
// headers. Host paths are UTF-8; one that begins with a single "/" lies on the current drive,
// "/" being its root, as the files layer's one drive C: asks; any other is a Windows path as
// the user gave it.
#pragma once

#include <map>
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

/// The command text's bytes in the OEM code page, as a DOS program was given its command tail.
/// False when a character has no byte there: a stand-in such as "?" would change the pattern.
bool OemBytesOf(std::string_view utf8, std::string& bytes);

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform() = default;
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  bool StdoutIsTerminal() override;
  bool StdinIsTerminal() override;
  int WriteStdout(std::string_view bytes) override;
  void WriteStderr(std::string_view bytes) override;
  void DiscardTypeAhead() override;
  void Pause() override;
  void WaitForKey() override;
  std::int64_t MonotonicMillis() override;
  bool TakeBreakRequest() override;

  int DosVersion() override;
  std::size_t PathLimit() override;
  std::size_t SpareHandles() override;
  std::string WorkingDirectory(int& error) override;
  int EnterDirectory(const std::string& host_path) override;
  int ListDirectory(const std::string& host_path, std::vector<DirEntry>& entries) override;
  bool IsDirectory(const std::string& host_path) override;
  int LookUp(const std::string& host_path) override;

  int Open(const std::string& host_path, Access access, int& handle) override;
  int ReadAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
             std::size_t& moved) override;
  int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                   std::size_t& moved, bool& waited) override;
  void AdviseWillNeed(const std::string& host_path, std::int64_t length) override;
  int WriteAt(int handle, std::span<const std::uint8_t> bytes, std::int64_t offset,
              std::size_t& moved) override;
  int FileStamp(int handle, DosStamp& stamp) override;
  int Close(int handle) override;

  int Facts(int handle, FileFacts& facts) override;
  int FactsOfPath(const std::string& host_path, FileFacts& facts) override;
  int OpenJournal(const std::string& host_path, int& handle) override;
  int AppendDurably(int handle, std::string_view bytes) override;
  int Truncate(int handle, std::int64_t size) override;
  int SetModifyTime(int handle, std::int64_t seconds, std::int64_t nanos) override;

  LocalDate Today() override;

 private:
  using NativeHandle = void*;

  /// A directory that a search listed, held open (without delete sharing, so that it cannot be
  /// renamed or removed) for the rest of the run, with the long name of each entry under the
  /// name the listing gave it.
  struct HeldDirectory {
    NativeHandle handle = nullptr;
    std::unordered_map<std::string, std::wstring> long_names;
  };

  /// The host path as a full Windows path, in the long-path form.
  std::wstring WindowsPath(std::string_view host_path);
  /// The host path as a full Windows path, as Windows writes it.
  std::wstring FullPath(std::string_view host_path);
  /// Opens the file that the host path names, relative to its held directory when the search
  /// listed that; never creating it and never following a reparse point. Returns 0 or an errno.
  int OpenFile(const std::string& host_path, std::uint32_t access, std::uint32_t share,
               NativeHandle& file);
  int Adopt(NativeHandle file);
  NativeHandle Native(int handle) const;

  std::wstring root_;  // the current drive ("C:") or share ("\\server\share")
  std::map<std::string, HeldDirectory> held_;
  std::vector<NativeHandle> handles_;  // the open files, by handle number; null for a free one
  std::vector<unsigned char> listing_buffer_;
};

}  // namespace vestralo
