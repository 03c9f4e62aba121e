// Saving a profile file under its writer lock (write_lock.h) so that a kill
// at any instant, a power loss at any instant, or a full disk, leaves the
// old content or the new one, whole, and the library's readers see no other
// state.
//
// An existing file is rewritten in place, so that it stays the same file
// with every name, link, owner and right, and only the bytes that differ
// from what the writer loaded are written: the range from the first byte
// that differs to the last one (to the end when the length changes). With
// the library's readers kept out, the save appends its journal to the file
// (save_journal.h) and lets it reach the disk, writes the range and lets it
// reach the disk, and cuts the file to its new length. Those two flushes
// are what the order needs: no byte of the text changes on the disk before
// the journal that completes it, and the write is acknowledged only once
// the range is there. The cut is not flushed: a power loss that undoes it
// leaves the whole journal, which reads as the same content, or, where the
// next save's region overwrote part of it, bytes past the text that read as
// no line (the old text past a shorter new length is NULed with the range,
// and a NUL follows the text). A full disk
// fails the journal's write, before a byte of the text has changed (the
// journal is longer than what the file grows by, so the range then finds
// its room taken already); the file is cut back to its old length.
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
#include "profile/engine/write/save_journal.h"
#include "profile/engine/write/write_lock.h"

namespace vantor {

// Makes `text` (line feeds) the whole content of `path`, under the file's
// writer lock, for a caller that holds none; false with the last error set.
bool SaveTextFile(const char* path, std::string_view text);

// The text as it lies on disk: CR LF line ends where text mode writes them.
std::string ToDiskText(std::string_view text);

// Makes `bytes` the content of the locked file; false, with the last error
// set and the old content kept, when the journal does not fit (a full
// disk) or the readers do not leave by `deadline`. `stored`, when given, is
// the file's content as the caller read it under the lock: then only what
// differs is written. False after the journal was written means the write
// may still take effect: the next access completes it. `journal`, when
// given, is a buffer to make the journal in (one kept between writes
// spares a large one its page faults).
bool SaveInPlace(intptr_t file, const std::string_view* stored, std::string_view bytes, uint64_t deadline,
                 std::string* journal = nullptr);

// Under the writer lock, with `bytes` the whole content of the file: when
// it ends in the journal of a save cut short, completes that save
// (kCompleted), and when it ends in a journal cut short while being
// written, leaves that out of `bytes`; then `bytes` is the file's text.
// kFailed (with the last error) when the completion fails.
enum class Completion { kNothingLeft, kCompleted, kFailed };
Completion CompleteJournaledSave(intptr_t file, std::string* bytes, uint64_t deadline);

// Makes the file `path`, which was not there, with `bytes`.
SaveResult CreateWithContent(const char* path, std::string_view bytes);

// Whether the file's last bytes are those a journal ends in (*ends); false
// with the last error set when they cannot be read.
bool FileEndsLikeJournal(intptr_t file, bool* ends);

// For a reader that found a save cut short: takes the writer lock and
// loads the file, which completes the save. False when it could not be.
bool CompleteInterruptedSaveOf(const char* path);

// Removes the temporary files beside `path` that no live creator holds.
void RemoveStaleTemporaries(const char* path);

}  // namespace vantor
