// Opening a profile file for a read in bulk: one open that also answers the
// existence test of the reads (FileExists), and reads of many bytes at once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "profile/engine/platform/platform_handle.h"

namespace vantor {

enum class OpenOutcome {
  kOpened,
  kMissing,     // FileExists would be false: nothing of that name, or a directory
  kUnreadable,  // FileExists would be true, but the file cannot be opened
};

// An open file, closed on destruction.
class BulkFile {
 public:
  BulkFile() = default;
  BulkFile(const BulkFile&) = delete;
  BulkFile& operator=(const BulkFile&) = delete;

  // Opens `path` for reading; the outcome tells the reads' three cases apart
  // with the meaning FileExists gives them.
  OpenOutcome Open(const char* path);

  // Up to `capacity` bytes into `buffer`, from where the last read ended:
  // the count read, 0 at the end of the file or on an error (which ends a
  // read like the end of the file does).
  size_t Read(char* buffer, size_t capacity);

  // The file's last `count` bytes (all of a shorter one) into `buffer`, and
  // its length, without moving where Read goes on: the count read, 0 on an
  // error.
  size_t ReadTail(char* buffer, size_t count, uint64_t* length);

  // The open file's handle (for its reader lock), -1 when none.
  intptr_t Handle() const { return handle_.Get(); }
  void Close();

 private:
  ScopedPlatformHandle handle_;
  uint64_t offset_ = 0;  // of the next Read: every read names its offset
};

}  // namespace vantor
