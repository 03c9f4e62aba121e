#include "profile/engine/file_identity.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profile/engine/platform_handle.h"

namespace vantor {
namespace {

constexpr mode_t kPermissionBits = 07777;

bool WriteAt(int descriptor, off_t offset, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = pwrite(descriptor, bytes, count, offset);
    if (written < 0 && errno == EINTR) continue;
    // A zero count is failure too, or the loop could spin for ever.
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

}  // namespace

std::string FollowLinks(const char* path) {
  char followed[PATH_MAX];
  if (realpath(path, followed) != nullptr) return followed;
  // A path that does not exist yet stands as given; the empty string makes the save give up.
  return errno == ENOENT || errno == ENOTDIR ? std::string(path) : std::string();
}

bool HasOtherNames(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && status.st_nlink > 1;
}

bool HasSameAccess(const char* original, const char* replacement) {
  struct stat kept, given;
  if (stat(original, &kept) != 0) return true;
  return stat(replacement, &given) == 0 && kept.st_uid == given.st_uid && kept.st_gid == given.st_gid &&
         (kept.st_mode & kPermissionBits) == (given.st_mode & kPermissionBits);
}

bool OverwriteKeepingFile(const char* path, std::string_view bytes) {
  const ScopedPlatformHandle file(open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  const int descriptor = static_cast<int>(file.Get());
  struct stat status;
  if (descriptor == -1 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t oldLength = status.st_size;
  const off_t newLength = static_cast<off_t>(bytes.size());
  if (newLength > oldLength) {
    const size_t tail = static_cast<size_t>(oldLength);
    if (!WriteAt(descriptor, oldLength, bytes.data() + tail, bytes.size() - tail) || fsync(descriptor) != 0) {
      (void)ftruncate(descriptor, oldLength);
      return false;
    }
  }
  const size_t head = newLength < oldLength ? bytes.size() : static_cast<size_t>(oldLength);
  return WriteAt(descriptor, 0, bytes.data(), head) && ftruncate(descriptor, newLength) == 0 &&
         fsync(descriptor) == 0;
}

}  // namespace vantor
