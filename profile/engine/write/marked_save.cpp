#include "profile/engine/write/marked_save.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <new>

#include "profile/engine/write/reader_gate.h"

namespace vantor {
namespace {

constexpr char kJournalMagic[8] = {'V', 'N', 'T', 'R', 'J', 'N', 'L', '3'};
constexpr size_t kNameCapacity = 80;
// A journal of at most this many bytes is written with one call.
constexpr size_t kMostJournalBytesInOneWrite = 16384;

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

uint64_t ChecksumOf(const JournalHeader& header, std::string_view bytes) {
  const size_t fields = offsetof(JournalHeader, checksum);
  return JournalHash(JournalHash(kJournalHashStart, &header, fields), bytes.data(), bytes.size());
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

// Writes the journal's `change` over the file behind its mark. On a power
// loss the system may have written any part of what was not flushed, in
// any order (though never a byte that was not written, and the first sector
// whole or not at all), so each flush keeps an order:
// - the first: the mark, which a save killed before its own flush left in
//   the cache only, reaches the disk before any byte of the range;
// - the range's and the length's: the first bytes, which take the mark
//   away, reach the disk only after all of them;
// - the first bytes': the journal goes only once the mark has gone, since a
//   mark without its journal could not be completed (the new first bytes
//   lie only in the journal).
bool WriteBehindMark(intptr_t file, const FileChange& change) {
  if (!FlushFile(file)) return false;
  const uint64_t end = change.offset + change.bytes.size();
  const char* const at = change.bytes.data() - change.offset;  // byte i of the file is at[i]
  const uint64_t from = change.offset > kMarkBytes ? change.offset : kMarkBytes;
  if (from < end && !WriteAt(file, from, at + from, static_cast<size_t>(end - from))) return false;
  if (!SetFileLength(file, change.length) || !FlushFile(file)) return false;
  const size_t firstCount = static_cast<size_t>(change.length < kMarkBytes ? change.length : kMarkBytes);
  return firstCount == 0 || (WriteAt(file, 0, change.first, firstCount) && FlushFile(file));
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

bool StartsWithSaveMark(std::string_view head) {
  if (head.empty() || head[0] != kInterruptedSaveMark) return false;
  return head.size() < kMarkBytes ||
         head.substr(0, kMarkBytes).find_first_not_of('\0') != std::string_view::npos;
}

bool CompleteMarkedSave(intptr_t file, const FileId& id, const char* path, uint64_t deadline) {
  char head[kMarkBytes] = {};
  size_t got = 0;
  if (!ReadAt(file, 0, head, sizeof head, &got)) return false;
  if (!StartsWithSaveMark(std::string_view(head, got))) return true;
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
  if (!WriteBehindMark(file, record.change)) return false;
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

}  // namespace vantor
