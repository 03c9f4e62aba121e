// The exports of memory, locks, registry and system: each checks its
// arguments and calls the C++ function that does the work under the export
// guard (a function declared noexcept is called bare).
#include "core/export_guard.h"
#include "core/locks.h"
#include "core/memory.h"
#include "core/registry.h"
#include "core/system.h"
#include "exports/vantor.h"

using vantor::GuardExport;

extern "C" {

// ---- Memory ----------------------------------------------------------------

void* VANTOR_API VantorMemAlloc(uint32_t /*ignored*/, uint32_t size) noexcept {
  return GuardExport(static_cast<void*>(nullptr), [&] { return vantor::AllocateMemory(size); });
}

void* VANTOR_API VantorMemReAlloc(void* pointer, uint32_t size) noexcept {
  return GuardExport(static_cast<void*>(nullptr), [&] { return vantor::ReAllocateMemory(pointer, size); });
}

VantorResult VANTOR_API VantorMemFree(void* pointer) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::FreeMemory(pointer); });
}

uint32_t VANTOR_CDECL VantorIsBadWritePtr(void* pointer, uint32_t size) noexcept {
  return GuardExport(uint32_t{1}, [&] { return vantor::IsBadWritePointer(pointer, size); });
}

// ---- Locks -----------------------------------------------------------------

void VANTOR_API VantorCSCreate(VantorLockHandle* lockOut) noexcept {
  if (lockOut == nullptr) return;  // nothing is made that nobody could delete
  GuardExport([&] { vantor::CreateLock(lockOut); });
}

void VANTOR_API VantorCSDelete(VantorLockHandle lock) noexcept {
  if (lock == nullptr) return;
  GuardExport([&] { vantor::DeleteLock(lock); });
}

void VANTOR_API VantorCSEnter(VantorLockHandle lock) noexcept {
  if (lock == nullptr) return;
  GuardExport([&] { vantor::EnterLock(lock); });
}

void VANTOR_API VantorCSLeave(VantorLockHandle lock) noexcept {
  if (lock == nullptr) return;
  GuardExport([&] { vantor::LeaveLock(lock); });
}

// ---- Registry --------------------------------------------------------------

VantorResult VANTOR_API VantorRegOpenKey(HKEY key, const char* subKey, DWORD options, REGSAM access,
                                         HKEY* keyOut) noexcept {
  // The system faults on a null out pointer rather than refusing it.
  if (keyOut == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR,
                     [&] { return vantor::OpenRegistryKey(key, subKey, options, access, keyOut); });
}

VantorResult VANTOR_API VantorRegQueryValue(HKEY key, const char* valueName, DWORD* reserved, DWORD* typeOut,
                                            BYTE* data, DWORD* sizeInOut) noexcept {
  return GuardExport(VANTOR_ERROR, [&] {
    return vantor::QueryRegistryKeyValue(key, valueName, reserved, typeOut, data, sizeInOut);
  });
}

VantorResult VANTOR_API VantorRegCloseKey(HKEY key) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::CloseRegistryKey(key); });
}

VantorResult VANTOR_API VantorGetRegValue(HKEY root, const char* subKey, const char* valueName,
                                          DWORD* typeOut, BYTE* data, DWORD* sizeInOut) noexcept {
  return GuardExport(VANTOR_ERROR, [&] {
    return vantor::GetRegistryValue(root, subKey, valueName, typeOut, data, sizeInOut);
  });
}

// ---- System ----------------------------------------------------------------

VantorResult VANTOR_API VantorGetOsVersion(uint32_t* platformIdOut, uint32_t* majorOut,
                                           uint32_t* minorOut) noexcept {
  if (platformIdOut == nullptr || majorOut == nullptr || minorOut == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&] { return vantor::GetOsVersion(platformIdOut, majorOut, minorOut); });
}

uint32_t VANTOR_API VantorGetTickCount(void) noexcept { return vantor::TickCount(); }

void VANTOR_API VantorSleep(uint32_t milliseconds) noexcept { vantor::SleepFor(milliseconds); }

}  // extern "C"
