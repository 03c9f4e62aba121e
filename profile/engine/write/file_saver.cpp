#include "profile/engine/write/file_saver.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "profile/engine/write/reader_gate.h"
#include "profile/engine/format/text_scan.h"

namespace vantor {
namespace {

constexpr char kTemporaryPattern[] = "~vt*.tmp";
constexpr int kTemporaryNameAttempts = 16;
constexpr size_t kNameCapacity = 80;
constexpr size_t kNulBlockBytes = 65536;  // the NULs one write puts over old text

// The flush of the temporary file made its bytes durable, not the name it
// got after: that change of the directory reaches the disk only with a
// later flush of the file (it changed the file's own record too), and
// until then a power loss could take the file, and the write, away.
bool FlushPlaced(const char* path) {
  ScopedPlatformHandle placed;
  switch (OpenForUpdate(path, &placed)) {
    case UpdateOpen::kOpened:
      return FlushFile(placed.Get());
    case UpdateOpen::kAbsent:
      return true;  // removed since by another program: nothing of this write is left to keep
    case UpdateOpen::kFailed:
      break;
  }
  return false;
}

// NULs over [from, to) of the file: the old text past a new, shorter
// length, so that no line of it is left behind a cut a power loss undoes.
bool WriteNuls(intptr_t file, uint64_t from, uint64_t to) {
  static const char kNuls[kNulBlockBytes] = {};
  for (uint64_t at = from; at < to;) {
    const size_t count = static_cast<size_t>(to - at < sizeof kNuls ? to - at : sizeof kNuls);
    if (!WriteAt(file, at, kNuls, count)) return false;
    at += count;
  }
  return true;
}

// Gives the temporary file `name`, whole and flushed, the name `path`.
// Throws std::bad_alloc.
SaveResult PlaceTemporary(const std::string& name, const char* path) {
  switch (PlaceWithoutReplacing(name, path)) {
    case PlaceResult::kPlaced:
      return FlushPlaced(path) ? SaveResult::kSaved : SaveResult::kFailed;
    case PlaceResult::kNameTaken:
      RemoveFile(name);
      return SaveResult::kStartOver;
    case PlaceResult::kSourceGone:
      return SaveResult::kStartOver;
    case PlaceResult::kFailed:
      break;
  }
  const uint32_t error = LastSystemError();
  RemoveFile(name);
  SetLastSystemError(error);
  return SaveResult::kFailed;
}

std::string TemporaryName(const std::string& directory) {
  char name[kNameCapacity];
  snprintf(name, sizeof name, "~vt%lx-%08x.tmp", CurrentProcessId(), NextUniqueNumber());
  return directory + name;
}

}  // namespace

std::string ToDiskText(std::string_view text) {
  if (kStreamTextMode != TextMode::kCrt) return std::string(text);
  std::string disk;
  disk.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') disk.push_back('\r');
    disk.push_back(c);
  }
  return disk;
}

bool SaveInPlace(intptr_t file, const std::string_view* stored, std::string_view bytes, uint64_t deadline,
                 std::string* journal) {
  // Nothing differs: the content only has to be on the disk.
  if (stored != nullptr && *stored == bytes) return FlushFile(file);
  uint64_t length = 0;
  if (stored != nullptr) {
    length = stored->size();
  } else if (!FileLength(file, &length)) {
    return false;
  }
  const FileChange change = stored != nullptr ? ChangeBetween(*stored, bytes) : WholeFileChange(bytes);
  std::string own;
  if (journal == nullptr) journal = &own;
  try {
    MakeJournalRegion(length, change, journal);
  } catch (const std::bad_alloc&) {
    SetLastSystemError(SystemWriteErrors().outOfMemory);
    return false;
  }
  ReaderExclusion readers(file);
  if (!readers.Take(deadline)) {
    SetLastSystemError(SystemWriteErrors().timeout);
    return false;
  }
  if (!WriteAt(file, length, journal->data(), journal->size()) || !FlushFile(file)) {
    const uint32_t error = LastSystemError();
    // No byte of the text has changed. The cut reaches the disk too where it
    // can: a journal that did after all would make the save take effect.
    SetFileLength(file, length);
    FlushFile(file);
    SetLastSystemError(error);
    return false;
  }
  // Cut short from here on, the file ends in the journal that completes it.
  if (!WriteAt(file, change.offset, change.bytes.data(), change.bytes.size()) ||
      !WriteNuls(file, change.length, length) || !FlushFile(file)) {
    return false;
  }
  // The write is on the disk, whole, either way: a file that keeps its
  // journal reads as the content the journal makes.
  SetFileLength(file, change.length);
  return true;
}

Completion CompleteJournaledSave(intptr_t file, std::string* bytes, uint64_t deadline) {
  try {
    SaveJournal journal;
    if (!FindSaveJournal(*bytes, &journal)) {
      // No reader sees a journal cut short while it was appended. It is no
      // text: the writer leaves it out, and a save, finding the file longer
      // than what was loaded, writes all of it, which cuts it off. A write
      // refused leaves it, as it leaves every byte.
      bytes->resize(LengthWithoutTornJournal(*bytes));
      return Completion::kNothingLeft;
    }
    const FileChange& change = journal.change;
    std::string content = ContentUnder(*bytes, change);
    ReaderExclusion readers(file);
    if (!readers.Take(deadline)) {
      SetLastSystemError(SystemWriteErrors().timeout);
      return Completion::kFailed;
    }
    // A save killed before its journal's flush left the journal in the
    // cache only: it reaches the disk before any byte of the range.
    if (!FlushFile(file) || !WriteAt(file, change.offset, change.bytes.data(), change.bytes.size()) ||
        !WriteNuls(file, change.length, journal.start) || !FlushFile(file) ||
        !SetFileLength(file, change.length)) {
      return Completion::kFailed;
    }
    *bytes = std::move(content);
    return Completion::kCompleted;
  } catch (const std::bad_alloc&) {
    SetLastSystemError(SystemWriteErrors().outOfMemory);
  }
  return Completion::kFailed;
}

bool FileEndsLikeJournal(intptr_t file, bool* ends) {
  uint64_t length = 0;
  char tail[kJournalTailBytes];
  size_t got = 0;
  if (!FileLength(file, &length)) return false;
  const uint64_t from = length > sizeof tail ? length - sizeof tail : 0;
  if (!ReadAt(file, from, tail, static_cast<size_t>(length - from), &got)) return false;
  *ends = EndsLikeJournal(std::string_view(tail, got), length);
  return true;
}

bool CompleteInterruptedSaveOf(const char* path) {
  WriteLock lock(path);
  std::string bytes;
  return lock.Held() && lock.Load(&bytes) != WholeRead::kFailed;
}

SaveResult CreateWithContent(const char* path, std::string_view bytes) {
  const std::string directory = DirectoryOf(path);
  ScopedPlatformHandle temporary;
  std::string name;
  for (int attempt = 0;; ++attempt) {
    name = TemporaryName(directory);
    const CreateResult created = CreateExclusive(name, &temporary);
    if (created == CreateResult::kCreated) break;
    if (created == CreateResult::kFailed || attempt + 1 == kTemporaryNameAttempts) return SaveResult::kFailed;
  }
  // Proof for RemoveStaleTemporaries that its creator still lives.
  TryLockBytes(temporary.Get(), kCreatorByte, 1, true);
  if (!WriteAt(temporary.Get(), 0, bytes.data(), bytes.size()) || !FlushFile(temporary.Get())) {
    const uint32_t error = LastSystemError();
    temporary.Close();
    RemoveFile(name);
    SetLastSystemError(error);
    return SaveResult::kFailed;
  }
  temporary.Close();  // a rename takes no open file
  try {
    return PlaceTemporary(name, path);
  } catch (const std::bad_alloc&) {
    // The paths of the place and of the flush are made on the heap. A
    // temporary not placed goes now (the next sweep's if this fails too).
    try {
      RemoveFile(name);
    } catch (const std::bad_alloc&) {
    }
  }
  SetLastSystemError(SystemWriteErrors().outOfMemory);
  return SaveResult::kFailed;
}

bool SaveTextFile(const char* path, std::string_view text) {
  const uint64_t deadline = NowMilliseconds() + kWriteLockWaitMilliseconds;
  try {
    const std::string disk = ToDiskText(text);
    for (;;) {
      WriteLock lock(path, deadline);
      const SaveResult saved = lock.Save(disk);
      if (saved != SaveResult::kStartOver) return saved == SaveResult::kSaved;
      if (NowMilliseconds() >= deadline) {
        SetLastSystemError(SystemWriteErrors().timeout);
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    SetLastSystemError(SystemWriteErrors().outOfMemory);
  }
  return false;
}

void RemoveStaleTemporaries(const char* path) {
  try {
    ForEachMatching(DirectoryOf(path), kTemporaryPattern, [](const std::string& name) {
      ScopedPlatformHandle temporary;
      if (OpenForUpdate(name.c_str(), &temporary) != UpdateOpen::kOpened) return;
      if (!TryLockBytes(temporary.Get(), kCreatorByte, 1, true)) return;  // its creator lives
      temporary.Close();
      RemoveFile(name);
    });
  } catch (const std::bad_alloc&) {
    // It runs after a save, which has succeeded or failed for its own
    // reason: what is left is the next sweep's.
  }
}

}  // namespace vantor
