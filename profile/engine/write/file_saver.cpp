#include "profile/engine/write/file_saver.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <new>

#include "profile/engine/write/reader_gate.h"
#include "profile/engine/format/text_scan.h"

namespace vantor {
namespace {

constexpr char kJournalMagic[8] = {'V', 'N', 'T', 'R', 'J', 'N', 'L', '3'};
constexpr char kTemporaryPattern[] = "~vt*.tmp";
constexpr int kTemporaryNameAttempts = 16;
constexpr size_t kNameCapacity = 80;
// The bytes compared at a time in search of the first and the last that differ.
constexpr size_t kCompareBlock = 256;
// A journal of at most this many bytes is written with one call.
constexpr size_t kMostJournalBytesInOneWrite = 16384;

constexpr uint64_t kHashOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kHashPrime = 1099511628211ull;
constexpr int kHashFold = 29;

// splitmix64's constants: each tag is a mix of what differs between saves.
constexpr uint64_t kMixIncrement = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kMixFirst = 0xbf58476d1ce4e5b9ull;
constexpr uint64_t kMixSecond = 0x94d049bb133111ebull;

// What precedes the range's bytes in a journal. Read back only on the
// machine family that wrote it (the same file is no other machine's journal).
struct JournalHeader {
  char magic[sizeof kJournalMagic];
  uint64_t volume;  // 0 beside the file, whose directory names its volume
  uint64_t index;
  uint64_t offset;
  uint64_t count;
  uint64_t length;
  uint64_t markCount;      // of the mark's bytes the save set
  char mark[kMarkBytes];   // the mark the save set: the NUL, then its tag
  char first[kMarkBytes];  // the new first bytes
  uint64_t checksum;       // over the fields above and the bytes
};

// FNV-1a over 8-byte words, folded: a torn or stale journal never passes,
// and a range of 3 MB costs a fraction of a millisecond.
uint64_t Hash(uint64_t hash, const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    hash = (hash ^ word) * kHashPrime;
    hash ^= hash >> kHashFold;
  }
  for (; i < count; ++i) hash = (hash ^ bytes[i]) * kHashPrime;
  return hash;
}

uint64_t ChecksumOf(const JournalHeader& header, std::string_view bytes) {
  const size_t fields = offsetof(JournalHeader, checksum);
  return Hash(Hash(kHashOffsetBasis, &header, fields), bytes.data(), bytes.size());
}

// The journal's path in the user's journal directory, which holds journals
// of files on many volumes, so their names carry the volume too: the one
// query of the volume a write makes, and only when that place is used.
std::string LocalPlaceFor(intptr_t file, const FileId& id, uint64_t* volume) {
  const std::string local = LocalJournalDirectory();
  if (local.empty() || !VolumeOfFile(file, volume)) return {};
  return local + LocalJournalNameFor(id, *volume);
}

std::string BesidePlaceFor(const char* path, const FileId& id) {
  return DirectoryOf(path) + JournalNameFor(id);
}

bool WriteJournalAt(const std::string& place, JournalHeader header, std::string_view bytes) {
  ScopedPlatformHandle journal;
  if (!CreateOrTruncate(place, &journal)) return false;
  header.checksum = ChecksumOf(header, bytes);
  bool written = false;
  if (bytes.size() <= kMostJournalBytesInOneWrite) {
    char whole[sizeof header + kMostJournalBytesInOneWrite];
    memcpy(whole, &header, sizeof header);
    memcpy(whole + sizeof header, bytes.data(), bytes.size());
    written = WriteAt(journal.Get(), 0, whole, sizeof header + bytes.size());
  } else {
    written = WriteAt(journal.Get(), 0, reinterpret_cast<const char*>(&header), sizeof header) &&
              WriteAt(journal.Get(), sizeof header, bytes.data(), bytes.size());
  }
  if (written && FlushFile(journal.Get())) return true;
  const uint32_t error = LastSystemError();
  journal.Close();
  RemoveFile(place);
  SetLastSystemError(error);
  return false;
}

// A journal's change; its bytes are held by `bytes`.
struct JournalRecord {
  FileChange change;
  std::string bytes;
};

// The file's first bytes, as far as it holds them, and its length.
struct FileHead {
  char bytes[kMarkBytes] = {};
  uint64_t length = 0;
};

// Whether the file carries the mark of the save that wrote `header`: the
// whole mark, or, where that save cut the file shorter than its mark, the
// part of it the new length kept.
bool CarriesMarkOf(const FileHead& head, const JournalHeader& header) {
  const size_t count = static_cast<size_t>(header.markCount);
  if (head.length >= count) return memcmp(head.bytes, header.mark, count) == 0;
  return head.length == header.length && head.length > 0 &&
         memcmp(head.bytes, header.mark, static_cast<size_t>(head.length)) == 0;
}

// The record of a whole journal of the file, of the save whose mark the
// file carries, if one lies in `place`.
bool ReadJournal(const std::string& place, const FileId& id, uint64_t volume, const FileHead& head,
                 JournalRecord* record) {
  ScopedPlatformHandle journal;
  if (!OpenForReading(place, &journal)) return false;
  JournalHeader header;
  size_t got = 0;
  if (!ReadAt(journal.Get(), 0, reinterpret_cast<char*>(&header), sizeof header, &got) ||
      got != sizeof header || memcmp(header.magic, kJournalMagic, sizeof header.magic) != 0 ||
      header.volume != volume || header.index != id.index || header.count > record->bytes.max_size() ||
      header.offset > header.length || header.count > header.length - header.offset ||
      header.markCount == 0 || header.markCount > kMarkBytes || !CarriesMarkOf(head, header)) {
    return false;
  }
  record->bytes.assign(static_cast<size_t>(header.count), '\0');
  if (!ReadAt(journal.Get(), sizeof header, &record->bytes[0], record->bytes.size(), &got) ||
      got != record->bytes.size() || ChecksumOf(header, record->bytes) != header.checksum) {
    return false;
  }
  record->change.offset = header.offset;
  record->change.bytes = record->bytes;
  record->change.length = header.length;
  memcpy(record->change.first, header.first, sizeof header.first);
  return true;
}

// The record of the journal of the save whose mark the file carries,
// beside it or in the user's directory: its path, or empty. A journal of
// another save (a stale one, or one beside another name of the file) is
// passed over, never applied, and left until a save through its own place
// writes over it: where a name leads to another volume it may be the
// journal of another file with the same index.
std::string FindJournal(const char* path, intptr_t file, const FileId& id, JournalRecord* record) {
  try {
    FileHead head;
    size_t got = 0;
    if (!FileLength(file, &head.length) || !ReadAt(file, 0, head.bytes, sizeof head.bytes, &got)) return {};
    if (got < sizeof head.bytes && got < head.length) return {};
    std::string place = BesidePlaceFor(path, id);
    if (ReadJournal(place, id, 0, head, record)) return place;
    uint64_t volume = 0;
    place = LocalPlaceFor(file, id, &volume);
    if (!place.empty() && ReadJournal(place, id, volume, head, record)) return place;
  } catch (const std::bad_alloc&) {
  }
  return {};
}

enum class Outcome { kDone, kPutBack, kCut };

// Writes `change` over the file behind `mark`. `old` holds the old first
// bytes (mark.count of them), put back when the new bytes do not fit; it is
// null when the file already carries the mark: completing a save cut short.
//
// On a power loss the system may have written any part of what was not
// flushed, in any order (though never a byte that was not written, and the
// first sector whole or not at all: the mark written in place relies on
// both as much as the range written alone), so each flush here keeps an
// order the design needs:
// - the journal's (before this is called): no byte of the file changes on
//   the disk before the journal that completes it is there;
// - the mark's: no byte of the range reaches the disk unmarked, where a
//   reader would take the mix of old and new for the content;
// - the range's and the length's: the first bytes, which take the mark
//   away, reach the disk only after all of them;
// - the first bytes': the journal goes only once the mark has gone, since a
//   mark without its journal could not be completed (the new first bytes
//   lie only in the journal).
// The flush after writing what lies past the old end orders nothing (the
// range's flush covers those bytes too): it makes a file system that finds
// the disk full only when it flushes say so while every old byte is still
// as it was, so that the save can be undone.
Outcome WriteBehindMark(intptr_t file, const FileChange& change, const SaveMark& mark, const char* old) {
  uint64_t oldLength = 0;
  if (!FileLength(file, &oldLength)) return Outcome::kPutBack;
  if (old != nullptr && (!WriteAt(file, 0, mark.bytes, mark.count) || !FlushFile(file))) {
    const uint32_t error = LastSystemError();
    if (oldLength == 0)
      SetFileLength(file, 0);
    else
      WriteAt(file, 0, old, mark.count);
    SetLastSystemError(error);
    return Outcome::kPutBack;
  }
  // A save killed before its mark's flush left the mark in the cache only:
  // it reaches the disk before any byte of the range.
  if (old == nullptr && !FlushFile(file)) return Outcome::kCut;
  const uint64_t held = oldLength > 0 ? oldLength : 1;  // the mark took a byte
  const uint64_t end = change.offset + change.bytes.size();
  const char* const at = change.bytes.data() - change.offset;  // byte i of the file is at[i]
  if (end > held) {
    const uint64_t from = change.offset > held ? change.offset : held;
    if (!WriteAt(file, from, at + from, static_cast<size_t>(end - from)) || !FlushFile(file)) {
      const uint32_t error = LastSystemError();
      SetFileLength(file, oldLength);
      if (oldLength > 0 && old != nullptr) WriteAt(file, 0, old, mark.count);
      FlushFile(file);
      SetLastSystemError(error);
      return Outcome::kPutBack;
    }
  }
  // Within the old length: the range but the first bytes, which hold the
  // mark, then the length.
  const uint64_t from = change.offset > kMarkBytes ? change.offset : kMarkBytes;
  const uint64_t to = end < held ? end : held;
  const uint64_t lengthNow = end > held ? end : held;
  bool wrote = false;
  if (from < to) {
    if (!WriteAt(file, from, at + from, static_cast<size_t>(to - from))) return Outcome::kCut;
    wrote = true;
  }
  if (change.length != lengthNow) {
    if (!SetFileLength(file, change.length)) return Outcome::kCut;
    wrote = true;
  }
  if (wrote && !FlushFile(file)) return Outcome::kCut;
  const size_t firstCount = static_cast<size_t>(change.length < kMarkBytes ? change.length : kMarkBytes);
  if (firstCount > 0 && (!WriteAt(file, 0, change.first, firstCount) || !FlushFile(file)))
    return Outcome::kCut;
  return Outcome::kDone;
}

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

std::string TemporaryName(const std::string& directory) {
  char name[kNameCapacity];
  snprintf(name, sizeof name, "~vt%lx-%08x.tmp", CurrentProcessId(), NextUniqueNumber());
  return directory + name;
}

}  // namespace

std::string JournalNameFor(const FileId& id) {
  char name[kNameCapacity];
  snprintf(name, sizeof name, "~vantor-%llx.journal", static_cast<unsigned long long>(id.index));
  return name;
}

std::string LocalJournalNameFor(const FileId& id, uint64_t volume) {
  char name[kNameCapacity];
  snprintf(name, sizeof name, "~vantor-%llx-%llx.journal", static_cast<unsigned long long>(volume),
           static_cast<unsigned long long>(id.index));
  return name;
}

SaveMark NewSaveMark(uint64_t length) {
  SaveMark mark;
  mark.count = length == 0 ? 1 : length < kMarkBytes ? static_cast<size_t>(length) : kMarkBytes;
  // What tells two saves apart: the instant, the process, and a number no
  // other call of this process gets.
  uint64_t state =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  state ^= (static_cast<uint64_t>(CurrentProcessId()) << 32) ^ NextUniqueNumber();
  state += NowMilliseconds() * kMixIncrement;
  uint64_t tag = state + kMixIncrement;
  tag = (tag ^ (tag >> 30)) * kMixFirst;
  tag = (tag ^ (tag >> 27)) * kMixSecond;
  tag ^= tag >> 31;
  mark.bytes[0] = kInterruptedSaveMark;
  for (size_t i = 1; i < kMarkBytes; ++i) mark.bytes[i] = static_cast<char>(tag >> (8 * i));
  return mark;
}

std::string WriteJournal(const char* path, intptr_t file, const FileId& id, const FileChange& change,
                         const SaveMark& mark) {
  JournalHeader header = {};
  memcpy(header.magic, kJournalMagic, sizeof header.magic);
  header.index = id.index;
  header.offset = change.offset;
  header.count = change.bytes.size();
  header.length = change.length;
  header.markCount = mark.count;
  memcpy(header.mark, mark.bytes, sizeof header.mark);
  memcpy(header.first, change.first, sizeof header.first);
  std::string place = BesidePlaceFor(path, id);
  if (WriteJournalAt(place, header, change.bytes)) return place;
  const uint32_t error = LastSystemError();
  place = LocalPlaceFor(file, id, &header.volume);
  if (!place.empty() && WriteJournalAt(place, header, change.bytes)) return place;
  SetLastSystemError(place.empty() ? error : LastSystemError());
  return {};
}

FileChange WholeFileChange(std::string_view bytes) {
  FileChange change;
  change.bytes = bytes;
  change.length = bytes.size();
  if (!bytes.empty())
    memcpy(change.first, bytes.data(), bytes.size() < kMarkBytes ? bytes.size() : kMarkBytes);
  return change;
}

FileChange ChangeBetween(std::string_view stored, std::string_view bytes) {
  const size_t shorter = stored.size() < bytes.size() ? stored.size() : bytes.size();
  size_t prefix = 0;
  while (prefix + kCompareBlock <= shorter && memcmp(&stored[prefix], &bytes[prefix], kCompareBlock) == 0)
    prefix += kCompareBlock;
  while (prefix < shorter && stored[prefix] == bytes[prefix]) ++prefix;
  size_t suffix = 0;
  // Bytes past the range stay only where nothing moves.
  if (stored.size() == bytes.size()) {
    const size_t size = bytes.size();
    while (suffix + kCompareBlock <= size - prefix &&
           memcmp(&stored[size - suffix - kCompareBlock], &bytes[size - suffix - kCompareBlock],
                  kCompareBlock) == 0) {
      suffix += kCompareBlock;
    }
    while (suffix < size - prefix && stored[size - 1 - suffix] == bytes[size - 1 - suffix]) ++suffix;
  }
  FileChange change = WholeFileChange(bytes);
  change.offset = prefix;
  change.bytes = bytes.substr(prefix, bytes.size() - suffix - prefix);
  return change;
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

bool SaveInPlace(intptr_t file, const FileId& id, const char* path, const std::string_view* stored,
                 std::string_view bytes, uint64_t deadline) {
  char old[kMarkBytes] = {};
  uint64_t oldLength = 0;
  if (stored != nullptr) {
    // Nothing differs: the content only has to be on the disk.
    if (*stored == bytes) return FlushFile(file);
    oldLength = stored->size();
    if (!stored->empty())
      memcpy(old, stored->data(), stored->size() < kMarkBytes ? stored->size() : kMarkBytes);
  } else {
    size_t got = 0;
    if (!FileLength(file, &oldLength) || !ReadAt(file, 0, old, sizeof old, &got)) return false;
  }
  const FileChange change = stored != nullptr ? ChangeBetween(*stored, bytes) : WholeFileChange(bytes);
  const SaveMark mark = NewSaveMark(oldLength);
  const std::string journal = WriteJournal(path, file, id, change, mark);
  if (journal.empty()) return false;
  ReaderExclusion readers(file);
  if (!readers.Take(deadline)) {
    RemoveFile(journal);
    SetLastSystemError(SystemWriteErrors().timeout);
    return false;
  }
  const Outcome outcome = WriteBehindMark(file, change, mark, old);
  const uint32_t error = LastSystemError();
  // Cut short, the file keeps its mark and the journal completes it later.
  if (outcome != Outcome::kCut) RemoveFile(journal);
  SetLastSystemError(error);
  return outcome == Outcome::kDone;
}

bool CompleteInterruptedSave(intptr_t file, const FileId& id, const char* path, uint64_t deadline) {
  char first = 0;
  size_t got = 0;
  if (!ReadAt(file, 0, &first, 1, &got)) return false;
  if (got == 0 || first != kInterruptedSaveMark) return true;
  JournalRecord record;
  const std::string journal = FindJournal(path, file, id, &record);
  // A mark without a journal: not left by this library (a file that starts
  // with a NUL); there is nothing to complete.
  if (journal.empty()) return true;
  ReaderExclusion readers(file);
  if (!readers.Take(deadline)) {
    SetLastSystemError(SystemWriteErrors().timeout);
    return false;
  }
  if (WriteBehindMark(file, record.change, SaveMark{}, nullptr) != Outcome::kDone) return false;
  RemoveFile(journal);
  return true;
}

std::string ReadJournalOf(const char* path, intptr_t file, const FileId& id, std::string* bytes) {
  bytes->clear();
  try {
    JournalRecord record;
    const std::string journal = FindJournal(path, file, id, &record);
    if (journal.empty()) return {};
    // Outside the range the file holds the new content already: before it
    // the bytes no save changed, after it (where the length stays) too.
    const FileChange& change = record.change;
    bytes->assign(static_cast<size_t>(change.length), '\0');
    size_t got = 0;
    if (!ReadAt(file, 0, &(*bytes)[0], bytes->size(), &got)) {
      bytes->clear();
      return {};
    }
    memcpy(&(*bytes)[0] + change.offset, change.bytes.data(), change.bytes.size());
    if (!bytes->empty())
      memcpy(&(*bytes)[0], change.first, bytes->size() < kMarkBytes ? bytes->size() : kMarkBytes);
    return journal;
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
