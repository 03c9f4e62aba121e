#include "profile/engine/write/write_lock.h"

#include <string>

#include "profile/engine/write/file_saver.h"
#include "profile/engine/write/marked_save.h"

namespace vantor {
namespace {

// The most a write loads: a profile larger than this is no settings file.
constexpr uint64_t kMostLoadedBytes = uint64_t{1} << 30;

}  // namespace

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
    bool waited = false;
    while (!TryLockBytes(file_.Get(), kWriterByte, 1, true)) {
      if (NowMilliseconds() >= deadline_) {
        file_.Close();
        error_ = SystemWriteErrors().timeout;
        return;
      }
      PauseRound(round++);
      waited = true;
    }
    if (!IdOfFile(file_.Get(), &id_)) {
      error_ = LastSystemError();
      file_.Close();
      return;
    }
    // While this writer waited, a program that takes no lock may have
    // replaced or removed the file. Without a wait, the open and the lock
    // are one system call apart: a replace between them is no likelier than
    // one while the lock is held, which no check can catch. So the path is
    // checked only after a wait.
    if (!waited || PathNamesFile(path_, id_)) break;
    // The locked file is no longer the one at the path.
    UnlockBytes(file_.Get(), kWriterByte, 1);
    file_.Close();
    if (NowMilliseconds() >= deadline_) {
      error_ = SystemWriteErrors().timeout;
      return;
    }
  }
  if (!CompleteMarkedSave(file_.Get(), id_, path_, deadline_)) {
    error_ = LastSystemError();
    UnlockBytes(file_.Get(), kWriterByte, 1);
    file_.Close();
    return;
  }
  held_ = true;
}

WholeRead WriteLock::Load(std::string* bytes) {
  if (!held_) {
    SetLastSystemError(error_);
    return WholeRead::kFailed;
  }
  if (!file_.IsValid()) {
    bytes->clear();
    return WholeRead::kAbsent;
  }
  if (!WriteStampOfFile(file_.Get(), &loaded_) || loaded_.length >= kMostLoadedBytes)
    return WholeRead::kFailed;
  // One byte more than the length, so that the first read already finds the end.
  size_t filled = 0;
  for (size_t size = static_cast<size_t>(loaded_.length) + 1;; size *= 2) {
    if (size >= kMostLoadedBytes) return WholeRead::kFailed;
    bytes->resize(size);
    size_t got = 0;
    if (!ReadAt(file_.Get(), filled, &(*bytes)[filled], size - filled, &got)) return WholeRead::kFailed;
    filled += got;
    if (filled < size) break;  // else it grew meanwhile
  }
  bytes->resize(filled);
  const bool whole = filled == loaded_.length;
  if (!whole) loaded_ = WriteStamp{};  // it changed while read: no range of it is known
  switch (CompleteJournaledSave(file_.Get(), bytes, deadline_)) {
    case Completion::kNothingLeft:
      break;
    case Completion::kCompleted:
      // The file is as the bytes now say.
      if (!whole || !WriteStampOfFile(file_.Get(), &loaded_)) loaded_ = WriteStamp{};
      break;
    case Completion::kFailed:
      return WholeRead::kFailed;
  }
  return WholeRead::kRead;
}

SaveResult WriteLock::Save(std::string_view bytes, const std::string_view* stored, std::string* journal) {
  if (!held_) {
    SetLastSystemError(error_);
    return SaveResult::kFailed;
  }
  SaveResult result = SaveResult::kFailed;
  uint32_t error = 0;  // the save's own, which the queries after it must not replace
  bool sweep = true;
  if (file_.IsValid()) {
    // A program that takes no lock may have written the file since it was
    // loaded: then all of it is written again, as a whole rewrite would.
    WriteStamp now;
    if (stored != nullptr &&
        (!WriteStampOfFile(file_.Get(), &now) || !(now == loaded_) || now.length != stored->size())) {
      stored = nullptr;
    }
    // A save cut short with its journal whole is completed before a write
    // of the whole file: appended after that journal, the new one would hide
    // it, and a power loss before the new one is whole would leave the
    // text that journal was mending.
    bool journaled = false;
    std::string loaded;
    if (stored == nullptr && (!FileEndsLikeJournal(file_.Get(), &journaled) ||
                              (journaled && Load(&loaded) == WholeRead::kFailed))) {
      return SaveResult::kFailed;
    }
    result = SaveInPlace(file_.Get(), stored, bytes, deadline_, journal) ? SaveResult::kSaved
                                                                         : SaveResult::kFailed;
    error = LastSystemError();
    // A creator that died leaves its temporary file behind only before its
    // file had its name, or linked to it: a second name. Listing the
    // directory costs as much as a flush, so a file of one name skips it.
    uint32_t links = 0;
    sweep = !LinkCountOfFile(file_.Get(), &links) || links > 1;
  } else {
    result = CreateWithContent(path_, bytes);
    error = LastSystemError();
  }
  if (sweep) RemoveStaleTemporaries(path_);
  SetLastSystemError(error);
  return result;
}

}  // namespace vantor
