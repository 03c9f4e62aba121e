// Saving a profile file under its writer lock (write_lock.h) so that a kill
// at any instant, a power loss at any instant, or a full disk, leaves the
// old content or the new one, whole, and the library's readers see no other
// state.
//
// An existing file is rewritten in place, so that it stays the same file
// with every name, link, owner and right, and only the bytes that differ
// from what the writer loaded are written: the range from the first byte
// that differs to the last one (to the end when the length changes). First
// that range, where it goes, the new length, the new first bytes and the
// save's tag go to a journal named by the file's index, beside the file or,
// where its directory takes no new file, in the user's journal directory;
// it reaches the disk. Then, with the library's readers kept out, the
// file's first bytes become the mark (a NUL, which no profile text holds,
// and the tag) and reach the disk; the range but the first bytes is
// written (what lies past the old end first, so that a full disk fails the
// save before an old byte has changed, and the file is put back), the
// length is set, and that reaches the disk; the first bytes are written
// last and reach the disk. The journal then goes. Each of those four
// flushes orders what follows it on a power loss, and none can go (see
// WriteBehindMark). Whoever next opens a file whose first byte is the mark
// (a reader or a writer) takes the writer lock and, with the journal whose
// tag the mark carries, writes the journal's range again: a save that a
// kill or a power loss cut short is completed. A reader that cannot (it
// may not write the file) reads the content the save was making, from the
// journal and the bytes outside its range, and with no such journal found
// reads nothing: never the file's mix of old and new, nor what another
// save's journal would make of it.
//
// A file that is not there yet is made whole under a temporary name beside
// it and then linked to its name (or renamed, where the file system makes no
// links), which fails when the name was taken meanwhile. A temporary file is
// held open and locked by its creator; one that no one holds is left by a
// creator that died, and the next save beside it removes it.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/write/write_lock.h"

namespace vantor {

// Makes `text` (line feeds) the whole content of `path`, under the file's
// writer lock, for a caller that holds none; false with the last error set.
bool SaveTextFile(const char* path, std::string_view text);

// The first byte of a file whose rewrite has not been completed.
constexpr char kInterruptedSaveMark = '\0';

// The text as it lies on disk: CR LF line ends where text mode writes them.
std::string ToDiskText(std::string_view text);

// The mark spans the file's first bytes: the mark byte, then a tag that
// names the one save that set it, so that only that save's journal is ever
// applied (a journal beside another name of the file, or left by an
// earlier save, names another). These bytes lie in the file's first sector,
// which the disk writes whole or not at all, and are written with one call.
constexpr size_t kMarkBytes = 8;

// The mark a save sets in a file of `length` bytes: as many bytes of it as
// the file holds (one in an empty file), so that it never lengthens the file.
struct SaveMark {
  char bytes[kMarkBytes] = {};
  size_t count = 0;
};
SaveMark NewSaveMark(uint64_t length);

// A rewrite of the bytes of a file from `offset` on: `bytes` go there, the
// file's new length is `length` (the bytes past the range stay as they are,
// which they can only where the length does not change), and its new first
// bytes, [0, kMarkBytes) as far as the length goes, are `first`.
struct FileChange {
  uint64_t offset = 0;
  std::string_view bytes;
  uint64_t length = 0;
  char first[kMarkBytes] = {};
};

// The change that makes `bytes` the whole content.
FileChange WholeFileChange(std::string_view bytes);
// The change that turns `stored` into `bytes`: the range from the first byte
// that differs to the last (to the end when the lengths differ).
FileChange ChangeBetween(std::string_view stored, std::string_view bytes);

// Makes `bytes` the content of the locked file; false, with the last error
// set and the old content kept, when the journal cannot be made or the
// disk is full, or the readers do not leave by `deadline`. `stored`, when
// given, is the file's content as the caller read it under the lock: then
// only what differs is written.
bool SaveInPlace(intptr_t file, const FileId& id, const char* path, const std::string_view* stored,
                 std::string_view bytes, uint64_t deadline);

// Makes the file `path`, which was not there, with `bytes`.
SaveResult CreateWithContent(const char* path, std::string_view bytes);

// Under the writer lock: when the file's first byte is the mark, writes the
// journal's range again. False (with the last error) when that fails.
bool CompleteInterruptedSave(intptr_t file, const FileId& id, const char* path, uint64_t deadline);

// For a reader that found the mark: takes the writer lock, which completes
// the save. False when it could not be completed.
bool CompleteInterruptedSaveOf(const char* path);

// The content a save cut short was making of the file `file` (of identity
// `id`) at `path`, from its whole journal and the file's bytes outside the
// journal's range, into `bytes`: the journal's path, or empty when no such
// journal is found.
std::string ReadJournalOf(const char* path, intptr_t file, const FileId& id, std::string* bytes);

// Removes the temporary files beside `path` that no live creator holds.
void RemoveStaleTemporaries(const char* path);

// Writes the journal of `change`, for the save that sets `mark`, to the file
// `file` (of identity `id`) at `path` and brings it to the disk: its path,
// or empty with the last error set.
std::string WriteJournal(const char* path, intptr_t file, const FileId& id, const FileChange& change,
                         const SaveMark& mark);

// The journal's name beside a file of this identity (without a directory),
// and in the user's journal directory, where files of many volumes meet.
std::string JournalNameFor(const FileId& id);
std::string LocalJournalNameFor(const FileId& id, uint64_t volume);

}  // namespace vantor
