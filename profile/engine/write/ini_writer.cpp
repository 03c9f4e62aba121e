#include <string.h>

#include <atomic>
#include <new>
#include <string>

#include "profile/engine/platform/bulk_file.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/write/ini_writer.h"
#include "profile/engine/write/profile_rewrite.h"
#include "profile/engine/write/write_lock.h"

namespace vantor {
namespace {

// A line end inside a name or value would write lines of its own into the
// file, and a Ctrl-Z would end the file there for text-mode readers; a text
// longer than the engine's limit would not read back.
bool IsStorableText(const char* text) {
  return text == nullptr || (strlen(text) <= kMaxNameLength && strpbrk(text, "\r\n\x1a") == nullptr);
}

// The key line, line end included, must come back in one read piece.
bool FitsOneLine(const char* key, const char* value) {
  return key == nullptr || value == nullptr || strlen(key) + strlen(value) + 2 <= kMaxLineLength;
}

// The old and the new bytes of a write, and its journal. A large block fresh from the heap
// costs a page fault per page on its first use (under Wine about as much as
// reading the file), so the process keeps one set, held by one write at a
// time, for files up to kMostKeptWriteBytes; a write that finds it held, or
// a larger file, uses buffers of its own.
constexpr size_t kMostKeptWriteBytes = 4u << 20;

struct WriteBufferSet {
  std::string stored;
  std::string rewritten;
  std::string journal;
};
WriteBufferSet keptBuffers;
std::atomic<bool> keptBuffersHeld{false};

class WriteBuffers {
 public:
  WriteBuffers() : kept_(!keptBuffersHeld.exchange(true, std::memory_order_acquire)) {}
  ~WriteBuffers() {
    if (!kept_) return;
    for (std::string* buffer : {&keptBuffers.stored, &keptBuffers.rewritten, &keptBuffers.journal}) {
      if (buffer->capacity() > kMostKeptWriteBytes) std::string().swap(*buffer);
    }
    keptBuffersHeld.store(false, std::memory_order_release);
  }
  WriteBuffers(const WriteBuffers&) = delete;
  WriteBuffers& operator=(const WriteBuffers&) = delete;

  std::string& Stored() { return kept_ ? keptBuffers.stored : own_.stored; }
  std::string& Rewritten() { return kept_ ? keptBuffers.rewritten : own_.rewritten; }
  std::string& Journal() { return kept_ ? keptBuffers.journal : own_.journal; }

 private:
  bool kept_;
  WriteBufferSet own_;
};

// The system's code of why a rewrite does not happen.
uint32_t ErrorOf(RewriteResult result) {
  const WriteErrors& errors = SystemWriteErrors();
  switch (result) {
    case RewriteResult::kNotFound:
      return errors.notFound;
    case RewriteResult::kWouldEmpty:
      return errors.notSupported;  // an empty file is no profile
    case RewriteResult::kUnwritable:
    case RewriteResult::kRewritten:
      break;
  }
  return errors.invalidData;
}

int Refuse(uint32_t error) {
  SetLastSystemError(error);
  return 0;
}

// A read-only file the caller lets the write make writable: the attribute
// goes once the arguments are known to be written (the lock opens the file
// for writing), and comes back unless the write goes ahead after all.
class WritableForTheWrite {
 public:
  WritableForTheWrite(const char* path, ReadOnlyFile readOnly)
      : path_(path), made_(readOnly == ReadOnlyFile::kMakeWritable && MakeWritable(path)) {}
  ~WritableForTheWrite() {
    if (made_ && !written_) {
      const uint32_t error = LastSystemError();
      MakeReadOnly(path_);
      SetLastSystemError(error);
    }
  }
  WritableForTheWrite(const WritableForTheWrite&) = delete;
  WritableForTheWrite& operator=(const WritableForTheWrite&) = delete;

  void Written() { written_ = true; }

 private:
  const char* path_;
  bool made_;
  bool written_ = false;
};

// Reads, changes and saves the file as one step under its writer lock;
// again under the lock of a file that appeared while this one was being
// made. Throws std::bad_alloc.
int WriteUnderLock(const ProfileChange& change, const char* path, WritableForTheWrite* writable) {
  const WriteErrors& errors = SystemWriteErrors();
  const uint64_t deadline = NowMilliseconds() + kWriteLockWaitMilliseconds;
  for (;;) {
    WriteLock lock(path, deadline);
    if (!lock.Held()) return Refuse(lock.Error());
    WriteBuffers buffers;
    SetLastSystemError(0);
    // Only a file that is not there starts empty.
    if (lock.Load(&buffers.Stored()) == WholeRead::kFailed) {
      const uint32_t error = LastSystemError();
      return Refuse(error != 0 ? error : errors.invalidData);
    }
    const RewriteResult rewritten =
        RewriteProfile(buffers.Stored(), kStreamTextMode, change, &buffers.Rewritten());
    if (rewritten != RewriteResult::kRewritten) return Refuse(ErrorOf(rewritten));
    const std::string_view stored = buffers.Stored();
    const SaveResult saved = lock.Save(buffers.Rewritten(), &stored, &buffers.Journal());
    const uint32_t error = LastSystemError();
    if (saved == SaveResult::kSaved) {
      writable->Written();
      return 1;
    }
    if (saved == SaveResult::kFailed) return Refuse(error);
    if (NowMilliseconds() >= deadline) return Refuse(errors.timeout);
  }
}

}  // namespace

int WriteProfileString(const char* section, const char* key, const char* value, const char* path,
                       ReadOnlyFile readOnly) {
  const WriteErrors& errors = SystemWriteErrors();
  if (path == nullptr || section == nullptr) return Refuse(errors.invalidParameter);
  if (key == nullptr) value = nullptr;  // a section's removal ignores the value
  if (!IsStorableText(section) || !IsStorableText(key) || !IsStorableText(value) ||
      !FitsOneLine(key, value)) {
    return Refuse(errors.invalidData);
  }
  if (!WrittenLinesReadBack(section, key, value)) return Refuse(errors.invalidData);
  WritableForTheWrite writable(path, readOnly);
  try {
    return WriteUnderLock(ProfileChange{section, key, value}, path, &writable);
  } catch (const std::bad_alloc&) {
    // Thrown before the save, or by its sweep after: nothing is half written.
    return Refuse(errors.outOfMemory);
  }
}

}  // namespace vantor
