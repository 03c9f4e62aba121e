#include <string.h>

#include <atomic>
#include <string>

#include "profile/engine/bulk_file.h"
#include "profile/engine/file_identity.h"
#include "profile/engine/file_saver.h"
#include "profile/engine/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/ini_line.h"
#include "profile/engine/profile_rewrite.h"
#include "profile/engine/read_cache.h"
#include "profile/engine/write_lock.h"

namespace vantor {
namespace {

// A line end inside a name or value would write lines of its own into the
// file; a text longer than the engine's limit would not read back.
bool IsStorableText(const char* text) {
  return text == nullptr || (strlen(text) <= kMaxNameLength && strpbrk(text, "\r\n") == nullptr);
}

// The key line, line end included, must come back in one read piece.
bool FitsOneLine(const char* key, const char* value) {
  return key == nullptr || value == nullptr || strlen(key) + strlen(value) + 2 <= kMaxLineLength;
}

// The old and the new bytes of a write. A large block fresh from the heap
// costs a page fault per page on its first use (under Wine about as much as
// reading the file), so the process keeps one pair, held by one write at a
// time, for files up to kMostKeptWriteBytes; a write that finds it held, or
// a larger file, uses buffers of its own.
constexpr size_t kMostKeptWriteBytes = 4u << 20;

struct BufferPair {
  std::string stored;
  std::string rewritten;
};
BufferPair keptBuffers;
std::atomic<bool> keptBuffersHeld{false};

class WriteBuffers {
 public:
  WriteBuffers() : kept_(!keptBuffersHeld.exchange(true, std::memory_order_acquire)) {}
  ~WriteBuffers() {
    if (!kept_) return;
    for (std::string* buffer : {&keptBuffers.stored, &keptBuffers.rewritten}) {
      if (buffer->capacity() > kMostKeptWriteBytes) std::string().swap(*buffer);
    }
    keptBuffersHeld.store(false, std::memory_order_release);
  }
  WriteBuffers(const WriteBuffers&) = delete;
  WriteBuffers& operator=(const WriteBuffers&) = delete;

  std::string& Stored() { return kept_ ? keptBuffers.stored : own_.stored; }
  std::string& Rewritten() { return kept_ ? keptBuffers.rewritten : own_.rewritten; }

 private:
  bool kept_;
  BufferPair own_;
};

// Saves the new bytes; a read-only file is made writable first when the
// caller asks for it, and read-only again when the save fails after all.
bool Save(const char* path, const std::string& bytes, ReadOnlyFile readOnly) {
  const bool madeWritable = readOnly == ReadOnlyFile::kMakeWritable && MakeWritable(path);
  const bool saved = SaveFileBytes(path, bytes);
  if (!saved && madeWritable) MakeReadOnly(path);
  return saved;
}

}  // namespace

int IniWriteString(const char* section, const char* key, const char* value, const char* path,
                   ReadOnlyFile readOnly) {
  if (path == nullptr || section == nullptr) return 0;
  if (key == nullptr) value = nullptr;  // a section's removal ignores the value
  if (!IsStorableText(section) || !IsStorableText(key) || !IsStorableText(value) ||
      !FitsOneLine(key, value)) {
    return 0;
  }
  if (!WrittenLinesReadBack(section, key, value)) return 0;
  // Read, change and save as one step: no other writer saves in between.
  // Keyed by the file the save replaces, so a write through a link and
  // one to its target wait for each other.
  const std::string followed = FollowLinks(path);
  const WriteLock lock(followed.empty() ? path : followed.c_str());
  if (!lock.Held()) return 0;
  WriteBuffers buffers;
  // Only a file that is not there starts empty.
  if (ReadWholeFile(path, &buffers.Stored()) == WholeRead::kFailed) return 0;
  if (RewriteProfile(buffers.Stored(), kStreamTextMode, ProfileChange{section, key, value},
                     &buffers.Rewritten()) != RewriteResult::kRewritten) {
    return 0;
  }
  const bool saved = Save(path, buffers.Rewritten(), readOnly);
  // Also after a failed save, which may have rewritten the file in place.
  ForgetCachedCopy(path);
  if (!followed.empty() && followed != path) ForgetCachedCopy(followed.c_str());
  return saved ? 1 : 0;
}

}  // namespace vantor
