// Positioned one-byte access to a file on a numbered channel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/found_file.h"
#include "files/path_resolver.h"
#include "platform/platform.h"

namespace vestralo {

/// The open channels. Every failure is raised as an error number.
///
/// Reads are served from a block of the file read at once, so that sampling costs one read of
/// the sampled range; what each read yields, and where a failure surfaces, is as if every byte
/// were read by itself.
class ChannelTable {
 public:
  ChannelTable(Platform& platform, PathResolver& resolver)
      : platform_(platform), resolver_(resolver) {}
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  /// Opens an existing regular file on the channel (1 to 255). Raises 52 for a bad channel
  /// number or an empty name, 73 for file services too old, 64 for a bad name, 55 for a
  /// channel already open, 53 for a missing file, 76 for a missing directory, 67 when no
  /// handle is left, 70 when another process holds a lock on the file, 75 when access is
  /// refused (a read-only file opened `ReadWrite`, or anything but a regular file), and the
  /// critical errors.
  void OpenChannel(const FoundFile& file, int channel, Access access);
  /// The byte at the 1-based position; 0, with the end flag set, past the end of the file.
  /// Raises 63 for a position below 1 and 52 for a channel that is not open.
  std::uint8_t ReadByte(int channel, std::int32_t position);
  /// The bytes at position, position + 1, ... that read in full, at most `count` of them; as a
  /// run of `ReadByte` calls that stops before the first one that would meet the end of the file,
  /// a failure or the end of the block. Raises as `ReadByte`.
  std::span<const std::uint8_t> ReadRun(int channel, std::int32_t position, std::int32_t count);
  /// Writes the byte at the 1-based position; the file grows when the position lies past its
  /// end. Raises 63, 52, 61 for a full disk (the channel is closed first), 70, 75 and the
  /// critical errors.
  void WriteByte(int channel, std::int32_t position, std::uint8_t byte);
  /// The host path of the file open on the channel, and the file's facts. Raise 52 for a
  /// channel that is not open; `Facts` raises as `ReadByte` for facts that cannot be had.
  const std::string& HostPath(int channel);
  FileFacts Facts(int channel);
  /// Whether the most recent transfer on the channel was a read that moved no byte.
  bool AtEnd(int channel);
  /// Closes every open channel; a failed close raises its error, the channel is released all
  /// the same.
  void CloseAllChannels();
  bool empty() const { return channels_.empty(); }

 private:
  struct Channel {
    int number = 0;
    int handle = -1;
    bool at_end = false;
    std::unique_ptr<std::uint8_t[]> block;
    std::int64_t block_start = -1;  // file offset of block[0]; -1 while nothing is held
    std::size_t block_valid = 0;    // bytes of the block that read in full
    int block_error = 0;            // errno that stopped the block's read, 0 for the file's end
    std::string host_path;          // for the error message and the journal
  };

  Channel& Find(int channel);
  /// Loads the block that holds the file offset's neighbourhood, unless the channel holds it
  /// already; returns the offset's index in the block.
  std::size_t LoadBlock(Channel& channel, std::int64_t offset);

  Platform& platform_;
  PathResolver& resolver_;
  std::vector<Channel> channels_;
};

}  // namespace vestralo
