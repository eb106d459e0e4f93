/*
 * Carries out positioned reads and writes on numbered channels and raises host failures as error
 * numbers. An open takes a free place in the table or adds one; reads are then answered out of the
 * block held there, while a write goes straight to the file and drops that block. Closing frees
 * the place but keeps its storage, so a reused place must have its old block marked stale.
 */
#include "files/byte_channel.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/run_error.h"

namespace vestralo {

namespace {

constexpr int kMaxChannel = 255;

[[noreturn]] void RaiseOpenError(Platform& platform, int error, const std::string& host_path,
                                 const FileFacts& facts) {
  ErrorNumber number = *platform.ErrorNumberOf(error, HostCall::Open);
  if (number == ErrorNumber::FileNotFound) {
    std::string parent = host_path.substr(0, host_path.find_last_of('/') + 1);
    if (!platform.IsDirectory(parent)) number = ErrorNumber::PathNotFound;
  }
  RaiseError(number, host_path, RefusalWords(platform.KindOf(error), facts));
}

}  // namespace

ChannelTable::~ChannelTable() {
  for (Channel& channel : channels_) {
    if (channel.number != 0) platform_.Close(channel.handle);
  }
}

void ChannelTable::OpenChannel(const FoundFile& file, int channel, Access access,
                               std::int32_t reach) {
  if (channel < 0 || channel > kMaxChannel) RaiseError(ErrorNumber::BadFileNameOrNumber);
  if (platform_.DosVersion() < 3 * 256) RaiseError(ErrorNumber::FeatureUnavailable);
  if (file.name.empty()) RaiseError(ErrorNumber::BadFileNameOrNumber);
  if (file.host_path.empty()) RaiseError(ErrorNumber::BadFileName);
  // Channel 0 passes the range test above and is refused only here, so channel 0 with an empty
  // host path raises BadFileName and not BadFileNameOrNumber.
  if (channel == 0) RaiseError(ErrorNumber::BadFileNameOrNumber);
  if (std::any_of(channels_.begin(), channels_.end(),
                  [channel](const Channel& open) { return open.number == channel; })) {
    RaiseError(ErrorNumber::FileAlreadyOpen);
  }
  const std::string& host_path = file.host_path;
  int handle;
  FileFacts facts;
  if (int error = platform_.Open(file.directory_handle, file.host_name, access, handle, facts)) {
    RaiseOpenError(platform_, error, host_path, facts);
  }
  opened_size_ = facts.size;
  // The first open of a found file records its device and inode, and later opens with the same
  // number are held against them. Number 0 matches nothing, so such a file is recorded anew at
  // every open.
  if (file.number == 0 || file.number != file_number_) {
    file_number_ = file.number;
    file_device_ = facts.device;
    file_inode_ = facts.inode;
  } else if (facts.device != file_device_ || facts.inode != file_inode_) {
    platform_.Close(handle);
    RaiseError(ErrorNumber::PathFileAccessError, host_path);
  }
  // The steps that may run out of memory come before the number is set, so a failure leaves the
  // place free and open_ unchanged, and only the new handle has to be closed.
  try {
    auto place = std::find_if(channels_.begin(), channels_.end(),
                              [](const Channel& free) { return free.number == 0; });
    if (place == channels_.end()) place = channels_.emplace(channels_.end());
    if (!place->block) place->block.reset(new std::uint8_t[block_size_]);
    place->host_path = host_path;
    place->number = channel;
    place->handle = handle;
    place->opened = ++opens_;
    place->at_end = false;
    // With a block_size_ of 128, a reach of 40 gives blocks of 40 bytes, 500 gives 128, and 0 or
    // less gives 1, which keeps LoadBlock from dividing by zero.
    place->block_size = static_cast<std::size_t>(std::clamp(reach, 1, block_size_));
    place->block_start = -1;
    ++open_;
  } catch (const std::bad_alloc&) {
    platform_.Close(handle);
    RaiseError(ErrorNumber::OutOfMemory, host_path);
  }
}

std::uint8_t ChannelTable::ReadByte(int channel, std::int32_t position) {
  if (position <= 0) RaiseError(ErrorNumber::BadRecordNumber);
  Channel& open = Find(channel);
  // Positions count from 1 and offsets from 0: with blocks of 128, position 130 is offset 129, at
  // index 1 of the block that starts at 128.
  std::size_t index = LoadBlock(open, position - 1);
  if (index < open.block_valid) {
    open.at_end = false;
    return open.block[index];
  }
  if (open.block_error != 0) {
    RaiseError(*platform_.ErrorNumberOf(open.block_error, HostCall::Read), open.host_path);
  }
  open.at_end = true;
  return 0;
}

void ChannelTable::WriteByte(int channel, std::int32_t position, std::uint8_t byte) {
  WriteRun(channel, position, {&byte, 1});
}

void ChannelTable::WriteRun(int channel, std::int32_t position,
                            std::span<const std::uint8_t> bytes) {
  if (position <= 0) RaiseError(ErrorNumber::BadRecordNumber);
  Channel& open = Find(channel);
  open.block_start = -1;  // what the block held may no longer be what the file holds
  open.at_end = false;
  std::size_t moved = 0;
  int error = platform_.WriteAt(open.handle, bytes, position - 1, moved);
  if (error == 0 && moved == bytes.size()) return;
  // A write that moved no byte is a full disk as much as one that says so.
  ErrorNumber number =
      error == 0 ? ErrorNumber::DiskFull : *platform_.ErrorNumberOf(error, HostCall::Write);
  std::string host_path = open.host_path;
  // A full disk costs the caller the channel, which is closed and free before the error is raised;
  // after other errors it stays open.
  if (number == ErrorNumber::DiskFull) {
    platform_.Close(open.handle);
    Release(open);
  }
  RaiseError(number, std::move(host_path));
}

const std::string& ChannelTable::HostPath(int channel) { return Find(channel).host_path; }

FileFacts ChannelTable::Facts(int channel) {
  FileFacts facts;
  Channel& open = Find(channel);
  if (int error = platform_.Facts(open.handle, facts)) {
    RaiseError(*platform_.ErrorNumberOf(error, HostCall::Read), open.host_path);
  }
  return facts;
}

void ChannelTable::CloseAllChannels() {
  for (;;) {
    // In the order of the opens, as each was made.
    Channel* first = nullptr;
    for (Channel& channel : channels_) {
      if (channel.number != 0 && (first == nullptr || channel.opened < first->opened)) {
        first = &channel;
      }
    }
    if (first == nullptr) return;
    int error = platform_.Close(first->handle);
    // Released before the raise, so that a failed close is not tried again and another call goes
    // on with the channels left. The host path outlives the release and can still be named.
    Release(*first);
    if (error != 0) RaiseError(*platform_.ErrorNumberOf(error, HostCall::Close), first->host_path);
  }
}

ChannelTable::Channel& ChannelTable::Search(int channel) {
  auto found = std::find_if(channels_.begin(), channels_.end(), [channel](const Channel& open) {
    return open.number != 0 && open.number == channel;
  });
  if (found == channels_.end()) RaiseError(ErrorNumber::BadFileNameOrNumber);
  found_ = static_cast<std::size_t>(found - channels_.begin());
  return *found;
}

void ChannelTable::Release(Channel& channel) {
  channel.number = 0;
  channel.handle = -1;
  --open_;
}

void ChannelTable::ReadBlock(Channel& channel, std::int64_t start) {
  // Set even when the read fails, so the failure is held like data: asking for the same block
  // again gives the same error without a new read, until a write or another block displaces it.
  channel.block_start = start;
  std::span<std::uint8_t> block(channel.block.get(), channel.block_size);
  if (ask_for_waits_) {
    bool waited = false;
    channel.block_error =
        platform_.ReadCachedAt(channel.handle, block, start, channel.block_valid, waited);
    waited_ = waited_ || waited;
  } else {
    channel.block_error = platform_.ReadAt(channel.handle, block, start, channel.block_valid);
  }
}

}  // namespace vestralo
