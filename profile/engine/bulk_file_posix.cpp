#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profile/engine/bulk_file.h"
#include "profile/engine/file_system.h"

namespace vantor {

BulkFile::~BulkFile() { Close(); }

void BulkFile::Close() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
}

OpenOutcome BulkFile::Open(const char* path) {
  Close();
  if (path == nullptr) return OpenOutcome::kMissing;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor == -1) {
    if (errno == ENOENT || errno == ENOTDIR) return OpenOutcome::kMissing;
    return FileExists(path) ? OpenOutcome::kUnreadable : OpenOutcome::kMissing;
  }
  handle_ = descriptor;
  struct stat status;
  if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    Close();
    return OpenOutcome::kMissing;
  }
  return OpenOutcome::kOpened;
}

size_t BulkFile::Read(char* buffer, size_t capacity) {
  if (handle_ == -1) return 0;
  for (;;) {
    const ssize_t count = read(static_cast<int>(handle_), buffer, capacity);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) return 0;
  }
}

}  // namespace vantor
