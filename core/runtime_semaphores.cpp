#include "core/runtime_semaphores.h"

#include <windows.h>

#include "core/scoped_handle.h"

namespace vantor {

using CreateSemaphoreWProc = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);

// The linker's names for the import and its wrapped stand-in (the import
// pointer's symbols, which C++ cannot spell). i686 symbols carry a leading
// underscore and stdcall ones their argument bytes; x64 symbols neither.
#if defined(_WIN64)
#define VANTOR_WRAPPED_IMPORT(prefix) prefix "__imp_CreateSemaphoreW"
#else
#define VANTOR_WRAPPED_IMPORT(prefix) "_" prefix "_imp__CreateSemaphoreW@16"
#endif
extern CreateSemaphoreWProc RealCreateSemaphoreW __asm__(VANTOR_WRAPPED_IMPORT("__real_"));
extern CreateSemaphoreWProc WrappedCreateSemaphoreW __asm__(VANTOR_WRAPPED_IMPORT("__wrap_"));

namespace {

// The runtime makes one per lock it uses; more than this are left open
// rather than recorded past the table.
constexpr LONG kMostRecorded = 32;

HANDLE Recorded[kMostRecorded];
volatile LONG RecordedCount = 0;

HANDLE WINAPI RecordingCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                                        LPCWSTR name) {
  HANDLE semaphore = RealCreateSemaphoreW(attributes, initial, maximum, name);
  if (semaphore != nullptr) {
    const LONG slot = ::InterlockedIncrement(&RecordedCount) - 1;
    if (slot < kMostRecorded) Recorded[slot] = semaphore;
  }
  return semaphore;
}

}  // namespace

CreateSemaphoreWProc WrappedCreateSemaphoreW = &RecordingCreateSemaphoreW;

void CloseRuntimeSemaphores() {
  const LONG count = ::InterlockedExchange(&RecordedCount, 0);
  for (LONG i = 0; i < count && i < kMostRecorded; ++i) {
    ScopedHandle(Recorded[i]).Close();
    Recorded[i] = nullptr;
  }
}

}  // namespace vantor
