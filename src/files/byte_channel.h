// Positioned one-byte access to a file on a numbered channel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "files/found_file.h"
#include "platform/platform.h"

namespace vestralo {

/// The open channels. Every failure is raised as an error number.
///
/// Reads are served from a block of the file read at once, so that sampling costs one read of
/// the sampled range; what each read yields, and where a failure surfaces, is as if every byte
/// were read by itself. A channel's block, host path and place in the table are kept when it
/// closes and serve the next open, so that working through a directory allocates nothing per
/// file.
///
/// A found file is opened in the directory that the search holds open, by its entry's name, and
/// every open of one found file after its first must find the same file (device and inode) as
/// the first did: another file in its place is refused as "Path/File access error" (75).
class ChannelTable {
 public:
  /// `block_size` (at least 1) is the most that one block read takes: the range that the caller
  /// reads a file in.
  ChannelTable(Platform& platform, std::int32_t block_size)
      : platform_(platform), block_size_(block_size) {}
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  /// Opens an existing regular file on the channel (1 to 255). Raises 52 for a bad channel
  /// number or an empty name, 73 for file services too old, 64 for a name whose host path
  /// cannot be worked out, 55 for a channel already open, 53 for a missing file, 76 for a
  /// missing directory, 67 when no handle is left, 70 when another process holds a lock on the
  /// file, 75 when access is refused (a read-only file opened `ReadWrite`, anything but a
  /// regular file, or another file than the first open of the found file met), and the critical
  /// errors. `reach` is the last position that the caller means to read: a block read takes no
  /// more than positions up to it (a read beyond is served all the same, by another).
  void OpenChannel(const FoundFile& file, int channel, Access access,
                   std::int32_t reach = std::numeric_limits<std::int32_t>::max());
  /// The byte at the 1-based position; 0, with the end flag set, past the end of the file.
  /// Raises 63 for a position below 1 and 52 for a channel that is not open.
  std::uint8_t ReadByte(int channel, std::int32_t position);
  /// The bytes at position, position + 1, ... that read in full, at most `count` of them; as a
  /// run of `ReadByte` calls that stops before the first one that would meet the end of the file,
  /// a failure or the end of the block. Raises as `ReadByte`.
  std::span<const std::uint8_t> ReadRun(int channel, std::int32_t position, std::int32_t count) {
    if (position <= 0) RaiseError(ErrorNumber::BadRecordNumber);
    Channel& open = Find(channel);
    std::size_t index = LoadBlock(open, position - 1);
    if (index >= open.block_valid || count <= 0) return {};
    std::size_t length = std::min(open.block_valid - index, static_cast<std::size_t>(count));
    open.at_end = false;
    return {open.block.get() + index, length};
  }
  /// Writes the byte at the 1-based position; the file grows when the position lies past its
  /// end. Raises 63, 52, 61 for a full disk (the channel is closed first), 70, 75 and the
  /// critical errors.
  void WriteByte(int channel, std::int32_t position, std::uint8_t byte);
  /// Writes the bytes at position, position + 1, ... in one positioned write where the host
  /// takes them at once; the bytes, the order and what a failure raises (and leaves written)
  /// are those of a run of `WriteByte` calls.
  void WriteRun(int channel, std::int32_t position, std::span<const std::uint8_t> bytes);

  /// The host path of the file open on the channel, and the file's facts. Raise 52 for a
  /// channel that is not open; `Facts` raises as `ReadByte` for facts that cannot be had.
  const std::string& HostPath(int channel);
  FileFacts Facts(int channel);
  /// The size of the file that the last open found, as the open found it.
  std::int64_t OpenedSize() const { return opened_size_; }
  /// Whether the most recent transfer on the channel was a read that moved no byte.
  bool AtEnd(int channel) { return Find(channel).at_end; }
  /// Closes every open channel; a failed close raises its error, the channel is released all
  /// the same.
  void CloseAllChannels();
  bool empty() const { return open_ == 0; }

  /// Whether a block read has had to wait for the device since the last call. Block reads ask
  /// the host whether they waited only until `StopAskingForWaits`, since a read that need not
  /// say costs less.
  bool TakeWait() { return std::exchange(waited_, false); }
  void StopAskingForWaits() { ask_for_waits_ = false; }

 private:
  struct Channel {
    int number = 0;  // 0 while the place is free
    int handle = -1;
    std::uint64_t opened = 0;  // the open's place in the order of opens
    bool at_end = false;
    std::unique_ptr<std::uint8_t[]> block;  // block_size_ bytes, made at the first open
    std::size_t block_size = 0;             // what a block read takes
    std::int64_t block_start = -1;          // file offset of block[0]; -1 while nothing is held
    std::size_t block_valid = 0;            // bytes of the block that read in full
    int block_error = 0;    // host error that stopped the block's read, 0 for the file's end
    std::string host_path;  // for the error message and the journal
  };

  // Sampling asks for the same channel and block a hundred times a file, so the place found
  // last and the block held are looked at first, here, where the calls can be made inline.
  Channel& Find(int channel) {
    if (found_ < channels_.size() && channels_[found_].number == channel && channel != 0) {
      return channels_[found_];
    }
    return Search(channel);
  }
  /// Finds the open channel among all places; raises 52 when it is not open.
  Channel& Search(int channel);
  /// Frees the channel's place, keeping its block and host path storage.
  void Release(Channel& channel);
  /// Loads the block that holds the file offset's neighbourhood, unless the channel holds it
  /// already; returns the offset's index in the block.
  std::size_t LoadBlock(Channel& channel, std::int64_t offset) {
    auto size = static_cast<std::int64_t>(channel.block_size);
    std::int64_t start = offset - offset % size;
    if (channel.block_start != start) ReadBlock(channel, start);
    return static_cast<std::size_t>(offset - start);
  }
  /// Reads the block that starts at the file offset.
  void ReadBlock(Channel& channel, std::int64_t start);

  Platform& platform_;
  std::int32_t block_size_;
  std::vector<Channel> channels_;  // open and free places
  std::size_t found_ = 0;          // the place that `Find` found last
  std::size_t open_ = 0;
  std::uint64_t opens_ = 0;
  bool ask_for_waits_ = true;
  bool waited_ = false;
  // The found file opened last and the file that its first open found.
  std::uint64_t file_number_ = 0;
  std::uint64_t file_device_ = 0;
  std::uint64_t file_inode_ = 0;
  std::int64_t opened_size_ = 0;
};

}  // namespace vestralo
