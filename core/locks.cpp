// Locks for callers: a heap-allocated critical section behind an opaque handle.
#include "core/locks.h"

#include <new>

namespace vantor {
namespace {

CRITICAL_SECTION* AsSection(VantorLockHandle lock) { return static_cast<CRITICAL_SECTION*>(lock); }

}  // namespace

void CreateLock(VantorLockHandle* lockOut) {
  auto* section = new (std::nothrow) CRITICAL_SECTION;
  if (section != nullptr) ::InitializeCriticalSection(section);
  *lockOut = section;
}

void DeleteLock(VantorLockHandle lock) {
  ::DeleteCriticalSection(AsSection(lock));
  delete AsSection(lock);
}

void EnterLock(VantorLockHandle lock) { ::EnterCriticalSection(AsSection(lock)); }

void LeaveLock(VantorLockHandle lock) { ::LeaveCriticalSection(AsSection(lock)); }

}  // namespace vantor
