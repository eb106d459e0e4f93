#include "fax/undo.h"

#include <algorithm>
#include <optional>

namespace vestralo {

namespace {

// What the file holds at a recorded position: its byte, or nothing past its end.
using Held = std::optional<std::uint8_t>;

int ReadHeld(Platform& platform, int handle, std::int32_t position, Held& held) {
  std::uint8_t byte = 0;
  std::size_t moved = 0;
  int error = platform.ReadAt(handle, {&byte, 1}, position - 1, moved);
  held = moved == 1 ? Held(byte) : std::nullopt;
  return error;
}

bool HoldsOld(const RecordedByte& recorded, const Held& held, std::int64_t old_size) {
  if (recorded.position <= old_size) return held == recorded.old_byte;
  return !held || *held == 0;  // beyond the old end: not there yet, or a gap the run left
}

// Whether the file holds, at every position, what it held before the run or what the run
// wrote, with a size between the two: the whole rewrite, or a part of it, and nothing else.
bool HoldsOnlyTheRun(const JournalEntry& entry, std::span<const Held> held, std::int64_t size) {
  std::int64_t new_size = entry.before.size;
  for (const RecordedByte& recorded : entry.bytes) {
    new_size = std::max<std::int64_t>(new_size, recorded.position);
  }
  if (size < entry.before.size || size > new_size) return false;
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    const RecordedByte& recorded = entry.bytes[i];
    if (held[i] != recorded.new_byte && !HoldsOld(recorded, held[i], entry.before.size)) {
      return false;
    }
  }
  return true;
}

bool HoldsAllOld(const JournalEntry& entry, std::span<const Held> held, std::int64_t size) {
  if (size != entry.before.size) return false;
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    if (!HoldsOld(entry.bytes[i], held[i], size)) return false;
  }
  return true;
}

// Writes back the old bytes in the reverse order of the run's writes, then the old size, then
// the old time: an undo cut short leaves a file that a second undo still recognises.
int PutBack(Platform& platform, int handle, const JournalEntry& entry, std::span<const Held> held,
            std::int64_t size) {
  for (std::size_t i = entry.bytes.size(); i-- > 0;) {
    const RecordedByte& recorded = entry.bytes[i];
    if (recorded.position > entry.before.size || held[i] == recorded.old_byte) continue;
    std::size_t moved = 0;
    if (int error = platform.WriteAt(handle, {&recorded.old_byte, 1}, recorded.position - 1, moved))
      return error;
  }
  if (size > entry.before.size) {
    if (int error = platform.Truncate(handle, entry.before.size)) return error;
  }
  return platform.SetModifyTime(handle, entry.before.mtime_seconds, entry.before.mtime_nanos);
}

UndoResult Judge(Platform& platform, int handle, const JournalEntry& entry, bool dry_run) {
  FileFacts facts;
  if (int error = platform.Facts(handle, facts)) return {UndoOutcome::Refused, error};
  if (facts.device != entry.before.device || facts.inode != entry.before.inode) {
    return {UndoOutcome::Replaced};
  }
  std::vector<Held> held(entry.bytes.size());
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    if (int error = ReadHeld(platform, handle, entry.bytes[i].position, held[i])) {
      return {UndoOutcome::Refused, error};
    }
  }
  // A kill can stop a write after it has moved the time and before it moved the byte, so the
  // old time is part of what "already undone" means.
  bool old_time = facts.mtime_seconds == entry.before.mtime_seconds &&
                  facts.mtime_nanos == entry.before.mtime_nanos;
  if (old_time && HoldsAllOld(entry, held, facts.size)) return {UndoOutcome::AlreadyUndone};
  if (!HoldsOnlyTheRun(entry, held, facts.size)) return {UndoOutcome::Changed};
  if (!dry_run) {
    if (int error = PutBack(platform, handle, entry, held, facts.size)) {
      return {UndoOutcome::Refused, error};
    }
  }
  return {UndoOutcome::Restored};
}

}  // namespace

UndoResult UndoEntry(Platform& platform, const JournalEntry& entry, bool dry_run) {
  int handle;
  FileFacts opened;
  if (int error =
          platform.Open(kWorkingDirectory, entry.host_path,
                        dry_run ? Access::DryReadWrite : Access::ReadWrite, handle, opened)) {
    return {UndoOutcome::Refused, error};
  }
  UndoResult result = Judge(platform, handle, entry, dry_run);
  int error = platform.Close(handle);
  if (error != 0 && result.outcome == UndoOutcome::Restored) return {UndoOutcome::Refused, error};
  return result;
}

}  // namespace vestralo
