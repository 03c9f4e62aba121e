// Saves of the former format, still completed: such a save marked the
// file's first bytes (a NUL, which no profile text holds, and a tag naming
// the save) and kept its journal in a file of its own, named by the file's
// index, beside the file or in the user's journal directory. A kill or a
// power loss could leave the mark; whoever next opens the file completes
// that save from the journal whose tag the mark carries, and a reader that
// may not write reads the content it was making. Saves no longer make
// either: they journal in the file itself (save_journal.h).
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/write/save_journal.h"

namespace vantor {

// The first byte of a file whose marked save has not been completed.
constexpr char kInterruptedSaveMark = '\0';

// Whether a file whose first bytes are `head` (kMarkBytes of them, or all
// of a shorter file) carries such a mark: the NUL, then a tag, which is
// never all NULs as the start of a journal appended to an empty file is.
bool StartsWithSaveMark(std::string_view head);

// The mark of a save in a file of `length` bytes: as many bytes of it as the
// file held (one in an empty file), so that it never lengthened the file.
struct SaveMark {
  char bytes[kMarkBytes] = {};
  size_t count = 0;
};
SaveMark NewSaveMark(uint64_t length);

// Writes the journal of `change`, for the save that sets `mark`, for the
// file `file` (of identity `id`) at `path`, as those saves did: its path,
// or empty with the last error set. Kept for the tests that make what such
// a save left.
std::string WriteJournal(const char* path, intptr_t file, const FileId& id, const FileChange& change,
                         const SaveMark& mark);

// The journal's name beside a file of this identity (without a directory),
// and in the user's journal directory, where files of many volumes meet.
std::string JournalNameFor(const FileId& id);
std::string LocalJournalNameFor(const FileId& id, uint64_t volume);

// Under the writer lock: when the file's first byte is the mark, writes the
// journal's range again. False (with the last error) when that fails.
bool CompleteMarkedSave(intptr_t file, const FileId& id, const char* path, uint64_t deadline);

// The content a marked save cut short was making of the file `file` (of
// identity `id`) at `path`, from its whole journal and the file's bytes
// outside the journal's range, into `bytes`: the journal's path, or empty
// when no such journal is found.
std::string ReadJournalOf(const char* path, intptr_t file, const FileId& id, std::string* bytes);

}  // namespace vantor
