/*
 * Opens regular files alone for bulk reading on POSIX. Read names its own offset on every call, so
 * a tail read in between does not change where it goes on.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profile/engine/platform/bulk_file.h"
#include "profile/engine/platform/file_system.h"

namespace vantor {

void BulkFile::Close() { handle_.Close(); }

OpenOutcome BulkFile::Open(const char* path) {
  Close();
  offset_ = 0;
  if (path == nullptr) return OpenOutcome::kMissing;
  // Without blocking: a FIFO would wait for a writer.
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor == -1) {
    // These two errors settle that nothing has that name; any other, such as a denied permission,
    // leaves the question to FileExists.
    if (errno == ENOENT || errno == ENOTDIR) return OpenOutcome::kMissing;
    return FileExists(path) ? OpenOutcome::kUnreadable : OpenOutcome::kMissing;
  }
  handle_.Reset(descriptor);
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    Close();
    return OpenOutcome::kUnreadable;
  }
  // A read-only open of a directory succeeds on POSIX, so directories are turned away here.
  if (S_ISDIR(status.st_mode)) {
    Close();
    return OpenOutcome::kMissing;
  }
  // A FIFO or a device may have no data for ever: it is never read.
  const int flags = fcntl(descriptor, F_GETFL);
  if (!S_ISREG(status.st_mode) || flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Close();
    return OpenOutcome::kUnreadable;
  }
  return OpenOutcome::kOpened;
}

size_t BulkFile::Read(char* buffer, size_t capacity) {
  if (!handle_.IsValid()) return 0;
  for (;;) {
    const ssize_t count =
        pread(static_cast<int>(handle_.Get()), buffer, capacity, static_cast<off_t>(offset_));
    if (count >= 0) {
      offset_ += static_cast<uint64_t>(count);
      return static_cast<size_t>(count);
    }
    // A signal that interrupts the call before any data came is not a failure: the same offset is
    // read again.
    if (errno != EINTR) return 0;
  }
}

size_t BulkFile::ReadTail(char* buffer, size_t count, uint64_t* length) {
  size_t got = 0;
  if (!handle_.IsValid() || !FileLength(handle_.Get(), length)) return 0;
  // With a count of 30, a file of 100 bytes is read from 70, and one of 20 bytes from 0.
  const uint64_t from = *length > count ? *length - count : 0;
  if (!ReadAt(handle_.Get(), from, buffer, static_cast<size_t>(*length - from), &got)) return 0;
  return got;
}

}  // namespace vantor
