// Lock exports: a heap-allocated critical section behind an opaque handle.
#include <new>

#include "exports/vantor.h"

namespace {

CRITICAL_SECTION* AsSection(VantorLockHandle lock) { return static_cast<CRITICAL_SECTION*>(lock); }

}  // namespace

extern "C" {

void VANTOR_API VantorCSCreate(VantorLockHandle* lockOut) noexcept {
  if (lockOut == nullptr) return;  // nothing is made that nobody could delete
  auto* section = new (std::nothrow) CRITICAL_SECTION;
  if (section != nullptr) ::InitializeCriticalSection(section);
  *lockOut = section;
}

void VANTOR_API VantorCSDelete(VantorLockHandle lock) noexcept {
  if (lock == nullptr) return;
  ::DeleteCriticalSection(AsSection(lock));
  delete AsSection(lock);
}

void VANTOR_API VantorCSEnter(VantorLockHandle lock) noexcept {
  if (lock != nullptr) ::EnterCriticalSection(AsSection(lock));
}

void VANTOR_API VantorCSLeave(VantorLockHandle lock) noexcept {
  if (lock != nullptr) ::LeaveCriticalSection(AsSection(lock));
}

}  // extern "C"
