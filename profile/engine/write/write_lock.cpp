#include "profile/engine/write/write_lock.h"

#include "profile/engine/write/file_saver.h"

namespace vantor {

WriteLock::WriteLock(const char* path) : WriteLock(path, NowMilliseconds() + kWriteLockWaitMilliseconds) {}

WriteLock::WriteLock(const char* path, uint64_t deadline) : path_(path), deadline_(deadline) { Take(); }

WriteLock::~WriteLock() {
  if (held_ && file_.IsValid()) UnlockBytes(file_.Get(), kWriterByte, 1);
}

void WriteLock::Take() {
  int round = 0;
  for (;;) {
    switch (OpenForUpdate(path_, &file_)) {
      case UpdateOpen::kAbsent:
        held_ = true;  // nothing to lock: Save makes the file only where no other one appeared
        return;
      case UpdateOpen::kFailed:
        error_ = LastSystemError();
        return;
      case UpdateOpen::kOpened:
        break;
    }
    // Polled: a blocking range lock cannot be given a time-out.
    while (!TryLockBytes(file_.Get(), kWriterByte, 1, true)) {
      if (NowMilliseconds() >= deadline_) {
        file_.Close();
        error_ = SystemWriteErrors().timeout;
        return;
      }
      PauseRound(round++);
    }
    if (!IdOfFile(file_.Get(), &id_)) {
      error_ = LastSystemError();
      file_.Close();
      return;
    }
    if (PathNamesFile(path_, id_)) break;
    // The locked file is no longer the one at the path.
    UnlockBytes(file_.Get(), kWriterByte, 1);
    file_.Close();
    if (NowMilliseconds() >= deadline_) {
      error_ = SystemWriteErrors().timeout;
      return;
    }
  }
  if (!CompleteInterruptedSave(file_.Get(), id_, path_, deadline_)) {
    error_ = LastSystemError();
    UnlockBytes(file_.Get(), kWriterByte, 1);
    file_.Close();
    return;
  }
  held_ = true;
}

SaveResult WriteLock::Save(std::string_view bytes) {
  if (!held_) {
    SetLastSystemError(error_);
    return SaveResult::kFailed;
  }
  SaveResult result = SaveResult::kFailed;
  if (file_.IsValid()) {
    result =
        SaveInPlace(file_.Get(), id_, path_, bytes, deadline_) ? SaveResult::kSaved : SaveResult::kFailed;
  } else {
    result = CreateWithContent(path_, bytes);
  }
  const uint32_t error = LastSystemError();
  RemoveStaleTemporaries(path_);
  SetLastSystemError(error);
  return result;
}

}  // namespace vantor
