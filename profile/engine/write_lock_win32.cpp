#include <windows.h>

#include <stdio.h>

#include "profile/engine/path_key_win32.h"
#include "profile/engine/write_lock.h"

namespace vantor {
namespace {

// Session-local: the suite's processes of one logged-on user meet there,
// with no privilege needed to create the name.
constexpr char kLockNameFormat[] = "Local\\Vantor.ProfileWriter.%016llx";
constexpr size_t kLockNameCapacity = 64;

HANDLE OpenWriterMutex(const char* path) {
  char name[kLockNameCapacity];
  snprintf(name, sizeof(name), kLockNameFormat, static_cast<unsigned long long>(PathKey(path)));
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
  // Made by a process of another account of this session: open it instead.
  if (mutex == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
    mutex = ::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
  }
  return mutex;
}

}  // namespace

WriteLock::WriteLock(const char* path) {
  HANDLE mutex = OpenWriterMutex(path);
  if (mutex == nullptr) return;
  handle_.Reset(reinterpret_cast<intptr_t>(mutex));
  switch (::WaitForSingleObject(mutex, kWriteLockWaitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its owner died; a save is all or nothing, so go on
      held_ = true;
      break;
    default:
      break;
  }
}

// The mutex itself is closed by its owner.
WriteLock::~WriteLock() {
  if (held_) ::ReleaseMutex(reinterpret_cast<HANDLE>(handle_.Get()));
}

}  // namespace vantor
