#include "profile/engine/file_identity.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {
namespace {

constexpr mode_t kPermissionBits = 07777;

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ != -1) close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

bool WriteAt(int descriptor, off_t offset, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = pwrite(descriptor, bytes, count, offset);
    if (written < 0 && errno == EINTR) continue;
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

bool OverwriteKeepingFile(const char* path, std::string_view text) {
  Descriptor file(open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status;
  if (file.Get() == -1 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t oldLength = status.st_size;
  const off_t newLength = static_cast<off_t>(text.size());
  if (newLength > oldLength) {
    const size_t tail = static_cast<size_t>(oldLength);
    if (!WriteAt(file.Get(), oldLength, text.data() + tail, text.size() - tail) || fsync(file.Get()) != 0) {
      (void)ftruncate(file.Get(), oldLength);
      return false;
    }
  }
  const size_t head = newLength < oldLength ? text.size() : static_cast<size_t>(oldLength);
  return WriteAt(file.Get(), 0, text.data(), head) && ftruncate(file.Get(), newLength) == 0 &&
         fsync(file.Get()) == 0;
}

}  // namespace vantor
