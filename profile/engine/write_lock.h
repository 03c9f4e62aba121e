// Serialises the writers of one profile file, across the threads of a
// process and across processes: a write loads, changes and saves the file as
// one step under this lock, so no writer saves over a change it never saw.
#pragma once

#include "profile/engine/platform_handle.h"

namespace vantor {

// How long a writer waits for another writer of the same file.
constexpr unsigned long kWriteLockWaitMilliseconds = 10000;

// Taken on construction (waiting at most kWriteLockWaitMilliseconds),
// released on destruction. A lock left by a writer that died is taken over:
// a save never leaves a half-written file, so the write can go on.
class WriteLock {
 public:
  explicit WriteLock(const char* path);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // False when the wait ran out or no lock could be made: write nothing.
  bool Held() const { return held_; }

 private:
  ScopedPlatformHandle handle_;  // a mutex on Windows, the directory's descriptor elsewhere
  bool held_ = false;
};

}  // namespace vantor
