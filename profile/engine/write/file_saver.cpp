#include "profile/engine/write/file_saver.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>

#include "profile/engine/write/reader_gate.h"
#include "profile/engine/format/text_scan.h"

namespace vantor {
namespace {

constexpr char kJournalMagic[8] = {'V', 'N', 'T', 'R', 'J', 'N', 'L', '1'};
constexpr char kTemporaryPattern[] = "~vt*.tmp";
constexpr int kTemporaryNameAttempts = 16;
constexpr size_t kNameCapacity = 64;

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// What precedes the bytes in a journal. Read back only on the machine
// family that wrote it (the same file is no other machine's journal).
struct JournalHeader {
  char magic[sizeof kJournalMagic];
  uint64_t volume;
  uint64_t index;
  uint64_t length;
  uint64_t checksum;
};

uint64_t Hash(uint64_t hash, const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

uint64_t ChecksumOf(const FileId& id, std::string_view bytes) {
  const uint64_t length = bytes.size();
  uint64_t hash = Hash(kFnvOffsetBasis, &id.volume, sizeof id.volume);
  hash = Hash(hash, &id.index, sizeof id.index);
  hash = Hash(hash, &length, sizeof length);
  return Hash(hash, bytes.data(), bytes.size());
}

// Where a journal of the file at `path` may lie, in the order they are tried.
struct JournalPlaces {
  std::string paths[2];
  size_t count = 0;
};

JournalPlaces PlacesFor(const char* path, const FileId& id) {
  JournalPlaces places;
  const std::string name = JournalNameFor(id);
  places.paths[places.count++] = DirectoryOf(path) + name;
  const std::string local = LocalJournalDirectory();
  if (!local.empty()) places.paths[places.count++] = local + name;
  return places;
}

}  // namespace

std::string WriteJournal(const char* path, const FileId& id, std::string_view bytes) {
  JournalHeader header = {};
  memcpy(header.magic, kJournalMagic, sizeof header.magic);
  header.volume = id.volume;
  header.index = id.index;
  header.length = bytes.size();
  header.checksum = ChecksumOf(id, bytes);
  const JournalPlaces places = PlacesFor(path, id);
  uint32_t error = SystemWriteErrors().accessDenied;
  for (size_t i = 0; i < places.count; ++i) {
    ScopedPlatformHandle journal;
    if (!CreateOrTruncate(places.paths[i], &journal)) {
      error = LastSystemError();
      continue;
    }
    if (WriteAt(journal.Get(), 0, reinterpret_cast<const char*>(&header), sizeof header) &&
        WriteAt(journal.Get(), sizeof header, bytes.data(), bytes.size()) && FlushFile(journal.Get())) {
      return places.paths[i];
    }
    error = LastSystemError();
    journal.Close();
    RemoveFile(places.paths[i]);
  }
  SetLastSystemError(error);
  return {};
}

namespace {

// The bytes of a whole, matching journal of the file, if one lies in `place`.
bool ReadJournal(const std::string& place, const FileId& id, std::string* bytes) {
  ScopedPlatformHandle journal;
  if (!OpenForReading(place, &journal)) return false;
  JournalHeader header;
  size_t got = 0;
  if (!ReadAt(journal.Get(), 0, reinterpret_cast<char*>(&header), sizeof header, &got) ||
      got != sizeof header || memcmp(header.magic, kJournalMagic, sizeof header.magic) != 0 ||
      header.volume != id.volume || header.index != id.index || header.length > bytes->max_size()) {
    return false;
  }
  bytes->assign(static_cast<size_t>(header.length), '\0');
  if (!ReadAt(journal.Get(), sizeof header, &(*bytes)[0], bytes->size(), &got) || got != bytes->size())
    return false;
  return ChecksumOf(id, *bytes) == header.checksum;
}

enum class Rewrite { kDone, kPutBack, kCut };

// Writes `bytes` over the file behind the mark. `first` is the old first
// byte, put back when the new bytes do not fit (kInterruptedSaveMark when
// the file already carries the mark).
Rewrite RewriteBehindMark(intptr_t file, std::string_view bytes, char first) {
  uint64_t oldLength = 0;
  if (!FileLength(file, &oldLength)) return Rewrite::kPutBack;
  const char mark = kInterruptedSaveMark;
  if (!WriteAt(file, 0, &mark, 1) || !FlushFile(file)) {
    const uint32_t error = LastSystemError();
    if (oldLength == 0)
      SetFileLength(file, 0);
    else
      WriteAt(file, 0, &first, 1);
    SetLastSystemError(error);
    return Rewrite::kPutBack;
  }
  const uint64_t held = oldLength > 0 ? oldLength : 1;  // the mark took a byte
  if (bytes.size() > held) {
    const size_t tail = static_cast<size_t>(held);
    if (!WriteAt(file, held, bytes.data() + tail, bytes.size() - tail) || !FlushFile(file)) {
      const uint32_t error = LastSystemError();
      SetFileLength(file, oldLength);
      if (oldLength > 0) WriteAt(file, 0, &first, 1);
      FlushFile(file);
      SetLastSystemError(error);
      return Rewrite::kPutBack;
    }
  }
  const size_t head = bytes.size() < held ? bytes.size() : static_cast<size_t>(held);
  if ((head > 1 && !WriteAt(file, 1, bytes.data() + 1, head - 1)) || !SetFileLength(file, bytes.size()) ||
      !FlushFile(file)) {
    return Rewrite::kCut;
  }
  if (!bytes.empty() && (!WriteAt(file, 0, bytes.data(), 1) || !FlushFile(file))) return Rewrite::kCut;
  return Rewrite::kDone;
}

std::string TemporaryName(const std::string& directory) {
  char name[kNameCapacity];
  snprintf(name, sizeof name, "~vt%lx-%08x.tmp", CurrentProcessId(), NextUniqueNumber());
  return directory + name;
}

}  // namespace

std::string JournalNameFor(const FileId& id) {
  char name[kNameCapacity];
  snprintf(name, sizeof name, "~vantor-%llx-%llx.journal", static_cast<unsigned long long>(id.volume),
           static_cast<unsigned long long>(id.index));
  return name;
}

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

bool SaveInPlace(intptr_t file, const FileId& id, const char* path, std::string_view bytes,
                 uint64_t deadline) {
  char first = kInterruptedSaveMark;
  size_t got = 0;
  if (!ReadAt(file, 0, &first, 1, &got)) return false;
  const std::string journal = WriteJournal(path, id, bytes);
  if (journal.empty()) return false;
  ReaderExclusion readers(file);
  if (!readers.Take(deadline)) {
    RemoveFile(journal);
    SetLastSystemError(SystemWriteErrors().timeout);
    return false;
  }
  const Rewrite rewrite = RewriteBehindMark(file, bytes, first);
  const uint32_t error = LastSystemError();
  // Cut short, the file keeps its mark and the journal completes it later.
  if (rewrite != Rewrite::kCut) RemoveFile(journal);
  SetLastSystemError(error);
  return rewrite == Rewrite::kDone;
}

bool CompleteInterruptedSave(intptr_t file, const FileId& id, const char* path, uint64_t deadline) {
  char first = 0;
  size_t got = 0;
  if (!ReadAt(file, 0, &first, 1, &got)) return false;
  if (got == 0 || first != kInterruptedSaveMark) return true;
  std::string bytes;
  const std::string journal = ReadJournalOf(path, id, &bytes);
  // A mark without a journal: not left by this library (a file that starts
  // with a NUL); there is nothing to complete.
  if (journal.empty()) return true;
  ReaderExclusion readers(file);
  if (!readers.Take(deadline)) {
    SetLastSystemError(SystemWriteErrors().timeout);
    return false;
  }
  if (RewriteBehindMark(file, bytes, kInterruptedSaveMark) != Rewrite::kDone) return false;
  RemoveFile(journal);
  return true;
}

std::string ReadJournalOf(const char* path, const FileId& id, std::string* bytes) {
  try {
    const JournalPlaces places = PlacesFor(path, id);
    for (size_t i = 0; i < places.count; ++i) {
      if (ReadJournal(places.paths[i], id, bytes)) return places.paths[i];
    }
  } catch (const std::bad_alloc&) {
  }
  bytes->clear();
  return {};
}

bool CompleteInterruptedSaveOf(const char* path) {
  const WriteLock lock(path);
  return lock.Held();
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
  switch (PlaceWithoutReplacing(name, path)) {
    case PlaceResult::kPlaced:
      return SaveResult::kSaved;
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

bool SaveTextFile(const char* path, std::string_view text) {
  const uint64_t deadline = NowMilliseconds() + kWriteLockWaitMilliseconds;
  for (;;) {
    WriteLock lock(path, deadline);
    const SaveResult saved = lock.Save(ToDiskText(text));
    if (saved != SaveResult::kStartOver) return saved == SaveResult::kSaved;
    if (NowMilliseconds() >= deadline) {
      SetLastSystemError(SystemWriteErrors().timeout);
      return false;
    }
  }
}

void RemoveStaleTemporaries(const char* path) {
  ForEachMatching(DirectoryOf(path), kTemporaryPattern, [](const std::string& name) {
    ScopedPlatformHandle temporary;
    if (OpenForUpdate(name.c_str(), &temporary) != UpdateOpen::kOpened) return;
    if (!TryLockBytes(temporary.Get(), kCreatorByte, 1, true)) return;  // its creator lives
    temporary.Close();
    RemoveFile(name);
  });
}

}  // namespace vantor
