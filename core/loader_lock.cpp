#include "core/loader_lock.h"

#include <windows.h>

#include <stddef.h>

namespace vantor {
namespace {

// The loader's lock is the critical section the process environment block
// points to; these offsets are fixed parts of the platform's layout.
#ifdef _WIN64
constexpr size_t kTebProcessEnvironmentBlock = 0x60;
constexpr size_t kPebLoaderLock = 0x110;
#else
constexpr size_t kTebProcessEnvironmentBlock = 0x30;
constexpr size_t kPebLoaderLock = 0xA0;
#endif

template <typename T>
T ReadAt(const void* base, size_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const BYTE*>(base) + offset);
}

}  // namespace

bool ThreadHoldsLoaderLock() {
  const void* peb = ReadAt<const void*>(::NtCurrentTeb(), kTebProcessEnvironmentBlock);
  const auto* lock = ReadAt<const RTL_CRITICAL_SECTION*>(peb, kPebLoaderLock);
  // The owner field holds the owning thread's id.
  return lock != nullptr &&
         static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(lock->OwningThread)) == ::GetCurrentThreadId();
}

}  // namespace vantor
