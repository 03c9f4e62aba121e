// A whole file through a PieceScanner: opened once, read in chunks into a fixed
// buffer, what is left of a chunk carried in front of the next.
#pragma once

#include <string.h>

#include <new>
#include <string>

#include "profile/engine/platform/bulk_file.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/write/file_saver.h"
#include "profile/engine/write/marked_save.h"
#include "profile/engine/write/save_journal.h"
#include "profile/engine/write/reader_gate.h"
#include "profile/engine/read/scan_window.h"
#include "profile/engine/format/text_scan.h"

namespace vantor {

// The bytes that one read takes from the file at a time, and the most that
// is carried over to the next (an unfinished piece), when the large window
// is held by another scan: on the stack, so that reads take nothing from the
// heap.
constexpr size_t kScanChunkSize = 32768;
constexpr size_t kScanCarrySize = kPieceLookahead;

// The scan of a file that still starts with the mark of a save of the
// former format cut short, which its reader could not complete (it may not
// write the file, or the writer lock was not had): the content that save
// was making, from its journal and the bytes outside its range, read while
// the reader's pass keeps a completion out; unreadable when no whole
// journal of the file is found. Never the file's own mix of old and new
// bytes.
template <typename Visitor>
OpenOutcome ScanJournalOf(const char* path, intptr_t file, TextMode mode, Visitor& visitor) {
  FileId id;
  std::string bytes;
  if (!IdOfFile(file, &id) || ReadJournalOf(path, file, id, &bytes).empty()) return OpenOutcome::kUnreadable;
  PieceScanner scanner(mode);
  scanner.Scan(bytes.data(), bytes.data() + bytes.size(), true, visitor);
  return OpenOutcome::kOpened;
}

// Whether the file, of which `window` holds the first `held` bytes (all of
// it when fewer than `capacity`), may end in a journal: a look at its last
// bytes.
inline bool MayEndInJournal(BulkFile& file, const char* window, size_t held, size_t capacity) {
  if (held < capacity) return EndsLikeJournal(std::string_view(window, held), held);
  char tail[kJournalTailBytes];
  uint64_t length = 0;
  const size_t got = file.ReadTail(tail, sizeof tail, &length);
  return EndsLikeJournal(std::string_view(tail, got), length);
}

enum class JournalScan { kScanned, kToComplete, kUnreadable };

// The scan of a file that may end in the journal of a save cut short, of
// which `window` holds the first `held` bytes: the whole file is read (the
// one read that takes from the heap: a rare one). A file that ends in a
// whole journal is first left for its completion (`completable`), then
// read as the content the journal makes; any other is read as it is.
template <typename Visitor>
JournalScan ScanJournaledFile(BulkFile& file, const char* window, size_t held, bool completable,
                              TextMode mode, Visitor& visitor) {
  try {
    std::string bytes(window, held);
    for (size_t got = held; got != 0;) {
      bytes.resize(bytes.size() + kScanChunkSize);
      got = file.Read(&bytes[bytes.size() - kScanChunkSize], kScanChunkSize);
      bytes.resize(bytes.size() - kScanChunkSize + got);
    }
    SaveJournal journal;
    if (FindSaveJournal(bytes, &journal)) {
      if (completable) return JournalScan::kToComplete;
      bytes = ContentUnder(bytes, journal.change);
    }
    PieceScanner scanner(mode);
    scanner.Scan(bytes.data(), bytes.data() + bytes.size(), true, visitor);
    return JournalScan::kScanned;
  } catch (const std::bad_alloc&) {
  }
  return JournalScan::kUnreadable;
}

// Hands the first piece of every line of the file at `path` to the visitor
// (see PieceScanner). Nothing is scanned unless the
// outcome is OpenOutcome::kOpened.
template <typename Visitor>
OpenOutcome ScanFileWith(const char* path, TextMode mode, Visitor& visitor) {
  BulkFile file;
  const LargeScanWindow large;
  static_assert(kLargeScanWindowSize - kLargeScanChunkSize == kScanCarrySize, "both windows carry a piece");
  char stackWindow[kScanCarrySize + kScanChunkSize];
  char* const window = large.Data() != nullptr ? large.Data() : stackWindow;
  const size_t capacity = large.Data() != nullptr ? kLargeScanWindowSize : sizeof(stackWindow);
  size_t held = 0;
  // A file that a save cut short left is completed first (under the
  // writer lock), then read again: once.
  for (bool completed = false;; completed = true) {
    const OpenOutcome outcome = file.Open(path);
    if (outcome != OpenOutcome::kOpened) return outcome;
    const ReaderPass pass(file.Handle());
    held = file.Read(window, capacity);
    if (StartsWithSaveMark(std::string_view(window, held < kMarkBytes ? held : kMarkBytes))) {
      if (completed) return ScanJournalOf(path, file.Handle(), mode, visitor);
    } else if (!MayEndInJournal(file, window, held, capacity)) {
      // The look at its end lost the file.
      if (!PlatformHandleTraits::IsValid(file.Handle())) return OpenOutcome::kUnreadable;
      break;
    } else {
      switch (ScanJournaledFile(file, window, held, !completed, mode, visitor)) {
        case JournalScan::kScanned:
          return OpenOutcome::kOpened;
        case JournalScan::kUnreadable:
          return OpenOutcome::kUnreadable;
        case JournalScan::kToComplete:
          break;
      }
    }
    file.Close();
    CompleteInterruptedSaveOf(path);
  }
  PieceScanner scanner(mode);
  bool atEnd = held == 0;
  for (bool first = true; !scanner.TextEnded(); first = false) {
    if (!first) {
      if (atEnd) break;
      const size_t got = file.Read(window + held, capacity - held);
      atEnd = got == 0;
      held += got;
    }
    const size_t consumed = scanner.Scan(window, window + held, atEnd, visitor);
    held -= consumed;
    memmove(window, window + consumed, held);
  }
  return OpenOutcome::kOpened;
}

}  // namespace vantor
