// The rules for files that are the same on every host, written once above the host's
// primitives: which files may be opened for what, the locks an open holds, and the journal
// file's opening, locking and removal.
#include <string>

#include "platform/platform.h"

namespace vestralo {

namespace {

// Makes the call again for as long as the host says that it was interrupted before it did
// anything. Returns 0 or the host error of the last call.
template <typename HostCall>
int UntilDone(Platform& platform, HostCall call) {
  int error;
  while ((error = call()) != 0 && platform.KindOf(error) == HostErrorKind::Interrupted) {
  }
  return error;
}

}  // namespace

int Platform::Refuse(int handle, int error) {
  Close(handle);
  return error;
}

int Platform::LockWhole(int handle, bool exclusive) {
  RecordLockMode mode = exclusive ? RecordLockMode::Write : RecordLockMode::Read;
  int error = UntilDone(*this, [&] { return Flock(handle, exclusive); });
  if (error == 0) error = UntilDone(*this, [&] { return RecordLock(handle, mode); });
  // No lock is refused for the access itself: a refusal means another holder.
  if (error != 0 && KindOf(error) == HostErrorKind::AccessRefused) {
    error = ErrorOfKind(HostErrorKind::Locked);
  }
  return error;
}

int Platform::Open(int directory, const std::string& name, Access access, int& handle,
                   FileFacts& facts) {
  // A dry run asks the host first, with no handle of its own in the way of the answer.
  if (access == Access::DryReadWrite) {
    if (int error = CouldWrite(directory, name)) return error;
  }
  int opened;
  FileFacts found;
  if (int error = OpenFile(directory, name, access == Access::ReadWrite,
                           access == Access::ReadWrite ? Sharing::Nothing : Sharing::Reading,
                           opened, found)) {
    return error;
  }
  if (!found.regular || (access != Access::ReadOnly && found.read_only)) {
    return Refuse(opened, ErrorOfKind(HostErrorKind::AccessRefused));
  }
  if (access != Access::ReadOnly && found.links > 1) {
    facts = found;
    return Refuse(opened, ErrorOfKind(HostErrorKind::SeveralNames));
  }
  // A dry run takes the locks of a reading open: it stops no other run's reading, and meets a
  // writer's exclusive lock as the run it stands for would.
  if (int error = LockWhole(opened, access == Access::ReadWrite)) return Refuse(opened, error);
  handle = opened;
  facts = found;
  return 0;
}

int Platform::OpenJournal(const std::string& host_path, int& handle, bool& created) {
  return HoldJournal(host_path, JournalUse::Append, handle, created);
}

int Platform::OpenJournalToUndo(const std::string& host_path, int& handle) {
  bool created = false;
  return HoldJournal(host_path, JournalUse::Undo, handle, created);
}

int Platform::HoldJournal(const std::string& host_path, JournalUse use, int& handle,
                          bool& created) {
  int opened;
  FileFacts facts;
  if (int error = OpenJournalFile(host_path, use, opened, created, facts)) return error;
  // A run appends its lines, and an undo records its own steps: both are refused a journal
  // marked read-only.
  int error = facts.read_only ? ErrorOfKind(HostErrorKind::AccessRefused) : 0;
  if (error == 0) error = UntilDone(*this, [&] { return Flock(opened, true); });
  if (error == 0 && created) {
    error = FlushDirectoryOf(host_path);
    if (error != 0) RemoveJournal(host_path, opened);
  }
  if (error != 0) return Refuse(opened, error);
  handle = opened;
  return 0;
}

int Platform::RemoveJournal(const std::string& host_path, int handle) {
  FileFacts open_file;
  FileFacts named;
  if (int error = Facts(handle, open_file)) return error;
  if (int error = FactsOfEntry(kWorkingDirectory, host_path, named)) return error;
  if (!SameFile(open_file, named)) return ErrorOfKind(HostErrorKind::Missing);
  return RemoveFile(host_path, handle);
}

bool Platform::StillNames(const std::string& host_path, const FileFacts& open_file) {
  FileFacts named;
  return FactsOfEntry(kWorkingDirectory, host_path, named) == 0 && SameFile(named, open_file);
}

std::string RefusalWords(HostErrorKind kind, const FileFacts& facts) {
  switch (kind) {
    case HostErrorKind::Locked:
      return "locked by another process";
    case HostErrorKind::ReadOnlyVolume:
      return "on a read-only file system";
    case HostErrorKind::Immutable:
      return "an immutable or append-only file";
    case HostErrorKind::SeveralNames:
      return "it has " + std::to_string(facts.links) + " names; copy it to give it one";
    default:
      return {};
  }
}

}  // namespace vestralo
