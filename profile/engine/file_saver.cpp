#include "profile/engine/file_saver.h"

#include <stdio.h>

#include <utility>

#include "profile/engine/file_identity.h"
#include "profile/engine/file_system.h"

namespace vantor {
namespace {

bool WriteAll(FILE* file, std::string_view text) {
  return fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes, flushes and closes; every step is checked, the close also when an
// earlier step failed.
bool WriteAndClose(FilePtr file, std::string_view text) {
  const bool written = WriteAll(file.get(), text) && CommitToDisk(file.get());
  return CloseFile(std::move(file)) && written;
}

bool SaveThroughTemporary(const char* path, const std::string& temporaryPath, FilePtr file,
                          std::string_view text) {
  if (WriteAndClose(std::move(file), text) && CopyAttributes(path, temporaryPath.c_str())) {
    // A new file without the old one's owner and rights: the old file takes
    // the text itself.
    if (!HasSameAccess(path, temporaryPath.c_str())) {
      RemoveFile(temporaryPath.c_str());
      return OverwriteKeepingFile(path, text);
    }
    if (MoveOver(temporaryPath.c_str(), path)) return true;
  }
  RemoveFile(temporaryPath.c_str());
  return false;
}

bool RewriteInPlace(const char* path, std::string_view text) {
  FilePtr file = OpenForRewriting(path);
  return file && WriteAndClose(std::move(file), text);
}

}  // namespace

std::string TemporaryPathFor(const char* path, int attempt) {
  char suffix[48];
  snprintf(suffix, sizeof(suffix), ".%lx-%d.tmp", CurrentProcessId(), attempt);
  return std::string(path) + suffix;
}

bool SaveFileBytes(const char* path, std::string_view text) {
  // Checked first: a rename would replace a read-only file under Wine and on
  // POSIX systems.
  const TargetKind target = InspectTarget(path);
  if (target == TargetKind::kReadOnlyFile || target == TargetKind::kDirectory) return false;
  // Through a symbolic link the file it names is replaced; the link stays.
  const std::string followed = FollowLinks(path);
  if (followed.empty()) return false;
  path = followed.c_str();
  // A new file in its place would leave the other names with the old text.
  if (HasOtherNames(path)) return OverwriteKeepingFile(path, text);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string temporaryPath = TemporaryPathFor(path, attempt);
    FilePtr file;
    switch (CreateNewFile(temporaryPath, &file)) {
      case CreateResult::kCreated:
        return SaveThroughTemporary(path, temporaryPath, std::move(file), text);
      case CreateResult::kNameTaken:
        continue;
      case CreateResult::kNotHere:
        return RewriteInPlace(path, text);
      case CreateResult::kFailed:
        return false;
    }
  }
  return false;
}

}  // namespace vantor
