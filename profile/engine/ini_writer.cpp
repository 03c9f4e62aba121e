#include <string.h>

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
  std::string stored;
  // Only a file that is not there starts empty.
  if (ReadWholeFile(path, &stored) == WholeRead::kFailed) return 0;
  std::string bytes;
  if (!RewriteProfile(stored, kStreamTextMode, ProfileChange{section, key, value}, &bytes)) return 0;
  const bool saved = Save(path, bytes, readOnly);
  // Also after a failed save, which may have rewritten the file in place.
  ForgetCachedCopy(path);
  if (!followed.empty() && followed != path) ForgetCachedCopy(followed.c_str());
  return saved ? 1 : 0;
}

}  // namespace vantor
