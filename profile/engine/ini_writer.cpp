#include <string.h>

#include <string>

#include "profile/engine/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/ini_line.h"
#include "profile/engine/profile_document.h"
#include "profile/engine/read_cache.h"
#include "profile/engine/write_lock.h"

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

constexpr uint32_t kChanged = 0;

// The change made to the document: kChanged, or the system's code of why not.
uint32_t ChangeDocument(ProfileDocument* document, const char* section, const char* key, const char* value,
                        const char* path) {
  const WriteErrors& errors = SystemWriteErrors();
  SetLastSystemError(0);
  switch (document->LoadExisting(path)) {
    case LoadResult::kFailed: {
      // No system error: the file holds what could not be written back whole.
      const uint32_t error = LastSystemError();
      return error != 0 ? error : errors.invalidData;
    }
    case LoadResult::kLoaded:
      if (key == nullptr) return document->RemoveSection(section) ? kChanged : errors.notFound;
      if (document->FindKey(section, key)) {
        return document->SetValue(section, key, value) ? kChanged : errors.notFound;
      }
      if (value == nullptr) return errors.notFound;
      return document->EnsureSection(section) && document->AddKey(section, key, value) ? kChanged
                                                                                       : errors.invalidData;
    case LoadResult::kAbsent:
      break;  // only a file that is not there starts empty
  }
  if (key == nullptr || value == nullptr) return errors.notFound;
  return document->EnsureSection(section) && document->AddKey(section, key, value) ? kChanged
                                                                                   : errors.invalidData;
}

int Refuse(uint32_t error) {
  SetLastSystemError(error);
  return 0;
}

}  // namespace

int IniWriteString(const char* section, const char* key, const char* value, const char* path) {
  const WriteErrors& errors = SystemWriteErrors();
  if (path == nullptr || section == nullptr) return Refuse(errors.invalidParameter);
  if (key == nullptr) value = nullptr;  // a section's removal ignores the value
  if (!IsStorableText(section) || !IsStorableText(key) || !IsStorableText(value) ||
      !FitsOneLine(key, value)) {
    return Refuse(errors.invalidData);
  }
  if (!WrittenLinesReadBack(section, key, value)) return Refuse(errors.invalidData);
  // Load, change and save as one step under the file's writer lock; again
  // under the lock of a file that appeared while this one was being made.
  const uint64_t deadline = NowMilliseconds() + kWriteLockWaitMilliseconds;
  for (;;) {
    WriteLock lock(path, deadline);
    if (!lock.Held()) return Refuse(lock.Error());
    ProfileDocument document;
    const uint32_t refused = ChangeDocument(&document, section, key, value, path);
    if (refused != kChanged) return Refuse(refused);
    // The only section removed: an empty file is no profile.
    if (document.Sections().empty()) return Refuse(errors.notSupported);
    const SaveResult saved = lock.Save(document.Render());
    // Also after a failed save, which may have changed the file in place.
    const uint32_t error = LastSystemError();
    ForgetCachedCopy(path);
    if (saved == SaveResult::kSaved) return 1;
    if (saved == SaveResult::kFailed) return Refuse(error);
    if (NowMilliseconds() >= deadline) return Refuse(errors.timeout);
  }
}

}  // namespace vantor
