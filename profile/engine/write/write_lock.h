// Serialises the writers of one profile file across threads, processes,
// sessions and machines with byte-range locks on the file itself, as
// databases lock theirs: such a lock belongs to the file, so every spelling
// of its path and every hard link meets it; it crosses sessions and shares;
// and it goes with the handle, so no state of a process that died costs
// anyone anything. A write loads, changes and saves the file as one step
// under the lock. Saves rewrite the file in place (a replace would need the
// locked file closed, and would break its links and rights), crash-safe
// through a journal (file_saver.h); a file that is not there yet is made
// whole beside its name and given that name only if nothing took it first.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/platform/platform_handle.h"

namespace vantor {

// How long a writer waits for another writer of the same file (and for the
// library's readers inside it to leave before a rewrite).
constexpr unsigned long kWriteLockWaitMilliseconds = 10000;

// The lock bytes, far past any text, so that the system's mandatory range
// locks never meet a read or write of the content.
constexpr uint64_t kLockRegion = uint64_t{1} << 62;
constexpr uint64_t kWriterByte = kLockRegion;       // the one writer, exclusive
constexpr uint64_t kCreatorByte = kLockRegion + 1;  // a temporary file's creator, while it lives
constexpr uint64_t kFirstReaderSlot = kLockRegion + 16;
constexpr uint32_t kReaderSlots = 16;  // a reader shares one of them (reader_gate.h)

enum class WholeRead {
  kRead,
  kAbsent,  // no file is there
  kFailed,  // anything else: the last error says why
};

enum class SaveResult {
  kSaved,
  kStartOver,  // a file of that name appeared while the new one was made: write again under its lock
  kFailed,     // the last error says why
};

// Taken on construction, released on destruction. Opens the file at `path`,
// takes its writer byte (waiting until `deadline`, NowMilliseconds), checks
// that the path still names the locked file (a replace or removal may have
// come first; then it starts over with the file there now), and completes a
// marked save of the former format that a killed writer left unfinished; a
// save whose journal ends the file is completed by Load, or by a Save with
// nothing loaded.
class WriteLock {
 public:
  explicit WriteLock(const char* path);
  WriteLock(const char* path, uint64_t deadline);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // False when the wait ran out or the file cannot be written: write
  // nothing; Error() is the system's code of why. True also when no file
  // is there: Save then makes it.
  bool Held() const { return held_; }
  uint32_t Error() const { return error_; }

  // Reads the whole content of the locked file into `bytes` (what they
  // held is read over): kAbsent, with `bytes` empty, when no file is there.
  WholeRead Load(std::string* bytes);

  // Makes `bytes`, as they are, the whole content of the file. `stored`,
  // when given, is what Load read: then only what differs is written,
  // unless the file was written meanwhile by a program that takes no lock.
  // `journal`, when given, is a buffer for the save's journal.
  SaveResult Save(std::string_view bytes, const std::string_view* stored = nullptr,
                  std::string* journal = nullptr);

 private:
  void Take();

  const char* path_;
  uint64_t deadline_;
  ScopedPlatformHandle file_;  // none when no file was there
  FileId id_;
  WriteStamp loaded_;  // of the file when Load read it
  bool held_ = false;
  uint32_t error_ = 0;
};

}  // namespace vantor
