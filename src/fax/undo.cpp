#include "fax/undo.h"

#include <algorithm>
#include <array>
#include <span>

#include "fax/header.h"

namespace vestralo {

namespace {

// What an adoption writes at each header position it rewrites.
struct HeaderRewrite {
  std::int32_t position;
  std::uint8_t byte;
};
constexpr HeaderRewrite kHeaderRewrites[] = {{header::kLinesPosition, header::kLinesByte},
                                             {header::kMarkPosition, header::kMarkBytes[0]},
                                             {header::kLastPosition, header::kMarkBytes[1]}};

// What the file holds at a recorded position: its byte, or nothing past its end.
using Held = std::optional<std::uint8_t>;
using HeldBytes = std::array<Held, RecordedBytes::kMost>;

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
  std::int64_t new_size = entry.size;
  for (const RecordedByte& recorded : entry.bytes) {
    new_size = std::max<std::int64_t>(new_size, recorded.position);
  }
  if (size < entry.size || size > new_size) return false;
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    const RecordedByte& recorded = entry.bytes[i];
    if (held[i] != recorded.new_byte && !HoldsOld(recorded, held[i], entry.size)) return false;
  }
  return true;
}

bool HoldsAllOld(const JournalEntry& entry, std::span<const Held> held, std::int64_t size) {
  if (size != entry.size) return false;
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    if (!HoldsOld(entry.bytes[i], held[i], size)) return false;
  }
  return true;
}

// Writes back the old bytes in the reverse order of the run's writes, then the old size: an
// undo cut short leaves a file that a second undo still recognises. `wrote` says whether any of
// it reached the file.
int PutBackBytes(Platform& platform, int handle, const JournalEntry& entry,
                 std::span<const Held> held, std::int64_t size, bool& wrote) {
  wrote = false;
  for (std::size_t i = entry.bytes.size(); i-- > 0;) {
    const RecordedByte& recorded = entry.bytes[i];
    if (recorded.position > entry.size || held[i] == recorded.old_byte) continue;
    std::size_t moved = 0;
    int error = platform.WriteAt(handle, {&recorded.old_byte, 1}, recorded.position - 1, moved);
    wrote = wrote || moved > 0;
    if (error != 0) return error;
  }
  if (size > entry.size) {
    if (int error = platform.Truncate(handle, entry.size)) return error;
    wrote = true;
  }
  return 0;
}

bool NeedsWrites(const JournalEntry& entry, std::span<const Held> held, std::int64_t size) {
  if (size > entry.size) return true;
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    if (entry.bytes[i].position <= entry.size && held[i] != entry.bytes[i].old_byte) return true;
  }
  return false;
}

// What stays of the file's time where it is none of the journal's own.
UndoOutcome TimeKept(TimeGap gap) {
  switch (gap) {
    case TimeGap::None:
      break;
    case TimeGap::NotRecorded:
      return UndoOutcome::TimeNotRecorded;
    case TimeGap::UndoStopped:
      return UndoOutcome::TimeOfUndoLost;
  }
  return UndoOutcome::TimeLeft;
}

UndoResult Judge(Platform& platform, int handle, const JournalEntry& entry,
                 const JournalRecord& record, JournalToUndo* journal, bool dry_run) {
  FileFacts facts;
  if (int error = platform.Facts(handle, facts)) return {UndoOutcome::Refused, error};
  if (facts.device != entry.device || facts.inode != entry.inode) return {UndoOutcome::Replaced};
  HeldBytes held;
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    if (int error = ReadHeld(platform, handle, entry.bytes[i].position, held[i])) {
      return {UndoOutcome::Refused, error};
    }
  }
  std::span<const Held> holds(held.data(), entry.bytes.size());
  FileTime time{facts.mtime_seconds, facts.mtime_nanos};
  // A kill can stop a write after it has moved the time and before it moved the byte, so the
  // old time is part of what "already undone" means.
  bool old_time = time == entry.mtime;
  if (old_time && HoldsAllOld(entry, holds, facts.size)) return {UndoOutcome::AlreadyUndone};
  if (!HoldsOnlyTheRun(entry, holds, facts.size)) return {UndoOutcome::Changed};
  // A time that the journal does not record as its own may be a later edit's: setting the old
  // time back over it would hide that edit from every backup that compares times.
  bool time_is_ours = old_time || (record.gap != TimeGap::NotRecorded && time == record.own_time);
  UndoOutcome done = time_is_ours ? UndoOutcome::Restored : TimeKept(record.gap);
  if (dry_run) return {done};
  UndoResult result{done};
  if (NeedsWrites(entry, holds, facts.size)) {
    if (journal != nullptr) {
      if (int error = journal->Append(UndoStarted{record.line, time})) {
        return {UndoOutcome::JournalUnwritten, error};
      }
    }
    bool wrote = false;
    int error = PutBackBytes(platform, handle, entry, holds, facts.size, wrote);
    if (error != 0) result = {wrote ? UndoOutcome::PartlyRestored : UndoOutcome::Refused, error};
    // Whatever part of the writes was done, their time is the undo's own.
    if (wrote && journal != nullptr) {
      if (int facts_error = platform.Facts(handle, facts))
        return {UndoOutcome::TimeNotSet, facts_error};
      result.journal_error =
          journal->Append(UndoWrote{record.line, {facts.mtime_seconds, facts.mtime_nanos}});
    }
    if (error != 0) return result;
  }
  if (!time_is_ours) return result;
  if (int error = platform.SetModifyTime(handle, entry.mtime.seconds, entry.mtime.nanos)) {
    return {UndoOutcome::TimeNotSet, error, result.journal_error};
  }
  return result;
}

}  // namespace

bool AdoptionCanHaveWritten(const JournalEntry& entry) {
  bool seen[std::size(kHeaderRewrites)] = {};
  for (const RecordedByte& recorded : entry.bytes) {
    const auto* rewrite = std::find_if(
        std::begin(kHeaderRewrites), std::end(kHeaderRewrites),
        [&](const HeaderRewrite& header) { return header.position == recorded.position; });
    if (rewrite == std::end(kHeaderRewrites)) return false;
    bool& once = seen[rewrite - std::begin(kHeaderRewrites)];
    if (once || recorded.new_byte != rewrite->byte) return false;
    if (rewrite->position == header::kLinesPosition && recorded.old_byte >= '2' &&
        recorded.old_byte <= '9') {
      return false;
    }
    if (recorded.position > entry.size && recorded.old_byte != 0) return false;
    once = true;
  }
  // Every adoption writes 15 and 16; 13 too where the file ends before it, since nothing
  // there reads as no digit.
  return seen[1] && seen[2] && (seen[0] || entry.size >= header::kLinesPosition);
}

UndoResult UndoEntry(Platform& platform, const JournalEntry& entry, const JournalRecord& record,
                     JournalToUndo* journal, bool dry_run) {
  int handle;
  FileFacts opened;
  if (int error =
          platform.Open(kWorkingDirectory, entry.host_path,
                        dry_run ? Access::DryReadWrite : Access::ReadWrite, handle, opened)) {
    return {UndoOutcome::Refused, error};
  }
  UndoResult result = Judge(platform, handle, entry, record, journal, dry_run);
  int error = platform.Close(handle);
  // A close that fails after the writes leaves it open whether they all reached the file.
  if (error != 0 && !dry_run && result.outcome == UndoOutcome::Restored) {
    return {UndoOutcome::PartlyRestored, error, result.journal_error};
  }
  return result;
}

}  // namespace vestralo
