// The journal of an in-place save, kept in the profile file itself, past
// the end of its text: every name and link of the file reaches it, it needs
// no directory that takes new files, and it costs no file of its own.
//
// A save appends its journal, from the file's old end on, and lets it reach
// the disk before it changes a byte of the text; it then writes the range
// that changes, lets that reach the disk, and cuts the file to its new
// length, which takes the journal away. A file that still ends in a whole
// journal reads as the content that save was making (the journal holds the
// range, so whatever part of it reached the text, the content is whole);
// a writer completes it. A journal cut short while being written is text
// no reader sees: it starts with a NUL, which ends the line it stands in,
// and holds no line end, so it adds no line; the next writer cuts it off.
//
// The journal holds no CR or LF, since a power loss may keep any part of an
// unflushed write and no such part may read as a line: the range's bytes
// are stored with their high bit flipped (the few that would then be a NUL,
// an LF or a CR, escaped), its numbers in fixed-width hex.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace vantor {

// The first bytes of a file that a save of the former format left marked
// (file_saver.h), kept here because every change knows its first bytes.
constexpr size_t kMarkBytes = 8;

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

// How many of a file's last bytes tell whether it may end in a journal:
// its trailer.
constexpr size_t kJournalTailBytes = 40;

// The bytes a save of `change` appends to a file of `length` bytes, at
// `length`, into `region` (what it held is written over): a NUL, padding so
// that the journal lies past the new length with a NUL before it, then the
// journal. Throws std::bad_alloc.
void MakeJournalRegion(uint64_t length, const FileChange& change, std::string* region);
std::string JournalRegion(uint64_t length, const FileChange& change);

// True when `tail`, the last bytes of a file of `length` bytes
// (kJournalTailBytes of them, or all of a shorter file), are a journal's
// trailer: the one test every read makes, which text that merely ends as a
// journal does passes as rarely as a damaged journal. FindSaveJournal
// decides.
bool EndsLikeJournal(std::string_view tail, uint64_t length);

// The change of the whole journal that `file` (the file's whole content)
// ends in, its bytes held by `bytes`, and where the journal starts (the
// bytes between the new length and there are NULs once the save is done):
// false when it ends in none.
struct SaveJournal {
  FileChange change;
  std::string bytes;
  uint64_t start = 0;
};
bool FindSaveJournal(std::string_view file, SaveJournal* journal);

// The content the journal's save makes of `file`: its bytes up to the new
// length, the journal's range put in.
std::string ContentUnder(std::string_view file, const FileChange& change);

// The length of `file` (whole content, ending in no whole journal) without
// a journal that a save cut short while appending it: its text up to the
// NUL that starts that journal, in the last line. The whole length when no
// NUL stands after the last line end, or when the file starts with a NUL
// but not with kMarkBytes of them (the mark of a save of the former format).
size_t LengthWithoutTornJournal(std::string_view file);

// FNV-1a over 8-byte words, folded: a torn or stale journal never passes,
// and a range of 3 MB costs a fraction of a millisecond.
constexpr uint64_t kJournalHashStart = 14695981039346656037ull;
uint64_t JournalHash(uint64_t hash, const void* data, size_t count);

}  // namespace vantor
