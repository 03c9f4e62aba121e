/*
 * Carries out file operations with POSIX calls. In a save, the target is inspected, a temporary
 * file is created exclusively, its stream is committed and closed, the target's permission bits
 * are copied to it, and a rename puts it in place. Nothing is kept between calls; most failures
 * come back as a bool or an enum value.
 */
#include "profile/engine/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profile/engine/platform_handle.h"

namespace vantor {

void PlatformHandleTraits::Close(Value handle) { close(static_cast<int>(handle)); }

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as fopen does
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

bool FileExists(const char* path) {
  struct stat status;
  return path != nullptr && stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

TargetKind InspectTarget(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return TargetKind::kMissing;
  if (S_ISDIR(status.st_mode)) return TargetKind::kDirectory;
  // The permission bits stand for the read-only attribute: a rename would
  // replace the file whatever they say.
  if ((status.st_mode & kAnyWriteBit) == 0) return TargetKind::kReadOnlyFile;
  return TargetKind::kFile;
}

CreateResult CreateNewFile(const std::string& path, FilePtr* file) {
  // O_EXCL makes the check for the name and the creation one step, so an existing file or link is
  // never opened here.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (descriptor == -1) {
    struct stat status;
    switch (errno) {
      case EEXIST:
        return CreateResult::kNameTaken;
      case EACCES:
      case EPERM:
      case EROFS:
        // lstat also sees a dangling link. A taken name sends the save to its next attempt, a free
        // one to rewriting in place.
        return lstat(path.c_str(), &status) == 0 ? CreateResult::kNameTaken : CreateResult::kNotHere;
      case ENAMETOOLONG:
        return CreateResult::kNotHere;
      default:
        return CreateResult::kFailed;
    }
  }
  FILE* stream = fdopen(descriptor, "w");
  if (stream == nullptr) {
    // A failed fdopen leaves the descriptor open, and the empty file already exists; both are
    // cleaned up here.
    ScopedPlatformHandle(descriptor).Close();
    unlink(path.c_str());
    return CreateResult::kFailed;
  }
  file->reset(stream);
  return CreateResult::kCreated;
}

FilePtr OpenForRewriting(const char* path) { return FilePtr(fopen(path, "w")); }

bool MakeWritable(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0 || S_ISDIR(status.st_mode) || (status.st_mode & kAnyWriteBit) != 0)
    return false;
  // Only the owner's write bit is added: 0444 becomes 0644.
  return chmod(path, (status.st_mode & kPermissionBits) | S_IWUSR) == 0;
}

void MakeReadOnly(const char* path) {
  struct stat status;
  if (stat(path, &status) == 0) chmod(path, status.st_mode & kPermissionBits & ~kAnyWriteBit);
}

// fsync covers only what has left the stream's buffer, so fflush comes first.
bool CommitToDisk(FILE* file) { return fflush(file) == 0 && fsync(fileno(file)) == 0; }

// release() gives up ownership, so the deleter does not close the stream again.
bool CloseFile(FilePtr file) { return fclose(file.release()) == 0; }

bool CopyAttributes(const char* source, const char* target) {
  struct stat status;
  if (stat(source, &status) != 0) return true;
  return chmod(target, status.st_mode & kPermissionBits) == 0;
}

bool MoveOver(const char* source, const char* target) { return rename(source, target) == 0; }

bool RemoveFile(const char* path) { return unlink(path) == 0; }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace vantor
