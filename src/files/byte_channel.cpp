#include "files/byte_channel.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/run_error.h"
#include "files/host_error.h"
#include "files/qualify_name.h"

namespace vestralo {

namespace {

// The sampled range of a fax file (positions 1 to 25001), so that sampling costs one read.
constexpr std::size_t kBlockSize = 25001;
constexpr int kMaxChannel = 255;

[[noreturn]] void RaiseOpenError(Platform& platform, int error, const std::string& host_path) {
  ErrorNumber number = *HostErrorNumber(error, HostCall::Open);
  if (number == ErrorNumber::FileNotFound) {
    std::string parent = host_path.substr(0, host_path.find_last_of('/') + 1);
    if (!platform.IsDirectory(parent)) number = ErrorNumber::PathNotFound;
  }
  RaiseError(number, host_path);
}

}  // namespace

ChannelTable::~ChannelTable() {
  for (Channel& channel : channels_) platform_.Close(channel.handle);
}

void ChannelTable::OpenChannel(const FoundFile& file, int channel, Access access) {
  if (channel < 0 || channel > kMaxChannel) RaiseError(ErrorNumber::BadFileNameOrNumber);
  if (platform_.DosVersion() < 3 * 256) RaiseError(ErrorNumber::FeatureUnavailable);
  if (file.name.empty()) RaiseError(ErrorNumber::BadFileNameOrNumber);
  QualifiedName qualified = QualifyName(file.name, &file.directory, platform_.PathLimit());
  if (qualified.wildcard) RaiseError(ErrorNumber::BadFileName);
  if (channel == 0) RaiseError(ErrorNumber::BadFileNameOrNumber);
  if (std::any_of(channels_.begin(), channels_.end(),
                  [channel](const Channel& open) { return open.number == channel; })) {
    RaiseError(ErrorNumber::FileAlreadyOpen);
  }
  std::string host_path = resolver_.HostPath(qualified.text);
  int handle;
  if (int error = platform_.Open(host_path, access, handle)) {
    RaiseOpenError(platform_, error, host_path);
  }
  try {
    channels_.push_back({channel, handle, false,
                         std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kBlockSize]), -1, 0, 0,
                         host_path});
  } catch (const std::bad_alloc&) {
    platform_.Close(handle);
    RaiseError(ErrorNumber::OutOfMemory, host_path);
  }
}

std::uint8_t ChannelTable::ReadByte(int channel, std::int32_t position) {
  if (position <= 0) RaiseError(ErrorNumber::BadRecordNumber);
  Channel& open = Find(channel);
  std::size_t index = LoadBlock(open, position - 1);
  if (index < open.block_valid) {
    open.at_end = false;
    return open.block[index];
  }
  if (open.block_error != 0) {
    RaiseError(*HostErrorNumber(open.block_error, HostCall::Read), open.host_path);
  }
  open.at_end = true;
  return 0;
}

std::span<const std::uint8_t> ChannelTable::ReadRun(int channel, std::int32_t position,
                                                    std::int32_t count) {
  if (position <= 0) RaiseError(ErrorNumber::BadRecordNumber);
  Channel& open = Find(channel);
  std::size_t index = LoadBlock(open, position - 1);
  if (index >= open.block_valid || count <= 0) return {};
  std::size_t length = std::min(open.block_valid - index, static_cast<std::size_t>(count));
  open.at_end = false;
  return {open.block.get() + index, length};
}

void ChannelTable::WriteByte(int channel, std::int32_t position, std::uint8_t byte) {
  if (position <= 0) RaiseError(ErrorNumber::BadRecordNumber);
  Channel& open = Find(channel);
  open.block_start = -1;  // what the block held may no longer be what the file holds
  open.at_end = false;
  std::size_t moved = 0;
  int error = platform_.WriteAt(open.handle, {&byte, 1}, position - 1, moved);
  if (error == 0 && moved == 1) return;
  // A write that moved no byte is a full disk as much as one that says so.
  ErrorNumber number =
      error == 0 ? ErrorNumber::DiskFull : *HostErrorNumber(error, HostCall::Write);
  std::string host_path = open.host_path;
  if (number == ErrorNumber::DiskFull) {
    platform_.Close(open.handle);
    channels_.erase(channels_.begin() + (&open - channels_.data()));
  }
  RaiseError(number, std::move(host_path));
}

const std::string& ChannelTable::HostPath(int channel) { return Find(channel).host_path; }

FileFacts ChannelTable::Facts(int channel) {
  FileFacts facts;
  Channel& open = Find(channel);
  if (int error = platform_.Facts(open.handle, facts)) {
    RaiseError(*HostErrorNumber(error, HostCall::Read), open.host_path);
  }
  return facts;
}

bool ChannelTable::AtEnd(int channel) { return Find(channel).at_end; }

void ChannelTable::CloseAllChannels() {
  while (!channels_.empty()) {
    int error = platform_.Close(channels_.front().handle);
    std::string host_path = std::move(channels_.front().host_path);
    channels_.erase(channels_.begin());
    if (error != 0) RaiseError(*HostErrorNumber(error, HostCall::Close), std::move(host_path));
  }
}

ChannelTable::Channel& ChannelTable::Find(int channel) {
  auto found = std::find_if(channels_.begin(), channels_.end(),
                            [channel](const Channel& open) { return open.number == channel; });
  if (found == channels_.end()) RaiseError(ErrorNumber::BadFileNameOrNumber);
  return *found;
}

std::size_t ChannelTable::LoadBlock(Channel& channel, std::int64_t offset) {
  std::int64_t start = offset - offset % static_cast<std::int64_t>(kBlockSize);
  if (channel.block_start != start) {
    channel.block_start = start;
    channel.block_error = platform_.ReadAt(channel.handle, {channel.block.get(), kBlockSize}, start,
                                           channel.block_valid);
  }
  return static_cast<std::size_t>(offset - start);
}

}  // namespace vestralo
