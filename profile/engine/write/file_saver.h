// Saving a profile file under its writer lock (write_lock.h) so that a kill
// at any instant, or a full disk, leaves the old content or the new one,
// whole, and the library's readers see no other state.
//
// An existing file is rewritten in place, so that it stays the same file
// with every name, link, owner and right. First the new bytes go to a
// journal named by the file's identity (volume serial and file index),
// beside the file or, where its directory takes no new file, in the user's
// journal directory; it reaches the disk. Then, with the library's readers
// kept out, the file's first byte becomes a mark (a NUL, which no profile
// text holds), the new bytes are written (those past the old end first, so
// a full disk fails the save before an old byte has changed, and the file
// is put back), the length is set, and the first byte is written last. The
// journal then goes. Whoever next opens a file whose first byte is the mark
// (a reader or a writer) takes the writer lock and writes the journal's
// bytes again: a save that a kill cut short is completed. A reader that
// cannot (it may not write the file) reads the journal's bytes instead, and
// with no journal found reads nothing: never the file's mix of old and new.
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

// Makes `bytes` the content of the locked file; false, with the last error
// set and the old content kept, when the journal cannot be made or the
// disk is full, or the readers do not leave by `deadline`.
bool SaveInPlace(intptr_t file, const FileId& id, const char* path, std::string_view bytes,
                 uint64_t deadline);

// Makes the file `path`, which was not there, with `bytes`.
SaveResult CreateWithContent(const char* path, std::string_view bytes);

// Under the writer lock: when the file's first byte is the mark, writes the
// journal's bytes again. False (with the last error) when that fails.
bool CompleteInterruptedSave(intptr_t file, const FileId& id, const char* path, uint64_t deadline);

// For a reader that found the mark: takes the writer lock, which completes
// the save. False when it could not be completed.
bool CompleteInterruptedSaveOf(const char* path);

// The bytes of a whole journal of the file `id` at `path` (its content once
// the save cut short is completed) into `bytes`: the journal's path, or
// empty when no such journal is found.
std::string ReadJournalOf(const char* path, const FileId& id, std::string* bytes);

// Removes the temporary files beside `path` that no live creator holds.
void RemoveStaleTemporaries(const char* path);

// Writes the journal of a rewrite of the file at `path` (of identity `id`)
// to `bytes` and brings it to the disk: its path, or empty with the last
// error set.
std::string WriteJournal(const char* path, const FileId& id, std::string_view bytes);

// The journal's name for a file of this identity (without a directory).
std::string JournalNameFor(const FileId& id);

}  // namespace vantor
