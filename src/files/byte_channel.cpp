#include "files/byte_channel.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "files/critical_error.h"
#include "files/qualify_name.h"
#include "run/run_error.h"

namespace vestralo {

namespace {

// The sampled range of a fax file (positions 1 to 25001), so that sampling costs one read.
constexpr std::size_t kBlockSize = 25001;
constexpr int kMaxChannel = 255;

[[noreturn]] void RaiseOpenError(Platform& platform, int error, const std::string& host_path) {
  if (int critical = CriticalError(error)) RaiseError(critical);
  switch (error) {
    case ENOENT: {
      std::string parent = host_path.substr(0, host_path.find_last_of('/') + 1);
      RaiseError(platform.IsDirectory(parent) ? 53 : 76);
    }
    case ENOTDIR:
      RaiseError(76);
    case EMFILE:
    case ENFILE:
      RaiseError(67);
    case EWOULDBLOCK:
      RaiseError(70);
    case ENOMEM:
      RaiseError(7);
    default:
      RaiseError(75);
  }
}

[[noreturn]] void RaiseTransferError(int error) {
  if (int critical = CriticalError(error)) RaiseError(critical);
  RaiseError(error == EWOULDBLOCK ? 70 : 75);
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

ChannelTable::~ChannelTable() {
  for (Channel& channel : channels_) platform_.Close(channel.handle);
}

void ChannelTable::OpenChannel(const FileName& file, int channel, Access access) {
  if (channel < 0 || channel > kMaxChannel) RaiseError(52);
  if (platform_.DosVersion() < 3 * 256) RaiseError(73);
  if (file.name.empty()) RaiseError(52);
  QualifiedName qualified = QualifyName(file.name, &file.directory, platform_.PathLimit());
  if (qualified.wildcard) RaiseError(64);
  if (channel == 0) RaiseError(52);
  if (std::any_of(channels_.begin(), channels_.end(),
                  [channel](const Channel& open) { return open.number == channel; })) {
    RaiseError(55);
  }
  std::string host_path = resolver_.HostPath(qualified.text);
  int handle;
  if (int error = platform_.Open(host_path, access, handle)) {
    RaiseOpenError(platform_, error, host_path);
  }
  try {
    channels_.push_back({channel, handle, host_path, false,
                         std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kBlockSize]), -1, 0, 0});
  } catch (const std::bad_alloc&) {
    platform_.Close(handle);
    RaiseError(7);
  }
}

std::uint8_t ChannelTable::ReadAt(int channel, std::int32_t position) {
  if (position <= 0) RaiseError(63);
  Channel& open = Find(channel);
  std::size_t index = Hold(open, position - 1);
  if (index < open.block_valid) {
    open.at_end = false;
    return open.block[index];
  }
  if (open.block_error != 0) RaiseTransferError(open.block_error);
  open.at_end = true;
  return 0;
}

std::span<const std::uint8_t> ChannelTable::ReadRun(int channel, std::int32_t position,
                                                    std::int32_t count) {
  if (position <= 0) RaiseError(63);
  Channel& open = Find(channel);
  std::size_t index = Hold(open, position - 1);
  if (index >= open.block_valid || count <= 0) return {};
  std::size_t length = std::min(open.block_valid - index, static_cast<std::size_t>(count));
  open.at_end = false;
  return {open.block.get() + index, length};
}

void ChannelTable::WriteAt(int channel, std::int32_t position, std::uint8_t byte) {
  if (position <= 0) RaiseError(63);
  Channel& open = Find(channel);
  open.block_start = -1;  // what the block held may no longer be what the file holds
  open.at_end = false;
  std::size_t moved = 0;
  int error = platform_.WriteAt(open.handle, {&byte, 1}, position - 1, moved);
  if (error == 0 && moved == 1) return;
  if (error == 0 || IsDiskFull(error)) {
    platform_.Close(open.handle);
    channels_.erase(channels_.begin() + (&open - channels_.data()));
    RaiseError(61);
  }
  RaiseTransferError(error);
}

const std::string& ChannelTable::HostPath(int channel) { return Find(channel).host_path; }

FileFacts ChannelTable::Facts(int channel) {
  FileFacts facts;
  if (int error = platform_.Facts(Find(channel).handle, facts)) RaiseTransferError(error);
  return facts;
}

bool ChannelTable::AtEnd(int channel) { return Find(channel).at_end; }

void ChannelTable::CloseAllChannels() {
  while (!channels_.empty()) {
    int error = platform_.Close(channels_.front().handle);
    channels_.erase(channels_.begin());
    if (error == 0) continue;
    if (IsDiskFull(error)) RaiseError(61);
    RaiseTransferError(error);
  }
}

ChannelTable::Channel& ChannelTable::Find(int channel) {
  auto found = std::find_if(channels_.begin(), channels_.end(),
                            [channel](const Channel& open) { return open.number == channel; });
  if (found == channels_.end()) RaiseError(52);
  return *found;
}

std::size_t ChannelTable::Hold(Channel& channel, std::int64_t offset) {
  std::int64_t start = offset - offset % static_cast<std::int64_t>(kBlockSize);
  if (channel.block_start != start) {
    channel.block_start = start;
    channel.block_error = platform_.ReadAt(channel.handle, {channel.block.get(), kBlockSize}, start,
                                           channel.block_valid);
  }
  return static_cast<std::size_t>(offset - start);
}

}  // namespace vestralo
