// Start-up and shut-down: reference counted, so that every user of the shared
// library may call them in pairs; only the first start-up and the last
// shut-down do work.
#include "library/lifecycle.h"

#include "context/context_registry.h"
#include "context/main_context.h"
#include "core/critical_section.h"
#include "core/module.h"
#include "core/module_reference.h"
#include "exports/vantor.h"
#include "plugin/plugin_table.h"
#include "profile/profile_location.h"

namespace vantor {

constexpr LONG kNotStarted = -1;

namespace {

// -1: not started; n >= 0: started n + 1 times. Changed only by interlocked
// increment and decrement.
volatile LONG StartupCount = kNotStarted;

// Orders the work of a first start-up after that of the last shut-down before
// it: without it, a start-up on one thread racing the shut-down tail on
// another loses its main window and table entry to that tail. A shut-down
// takes it before counting down, so the start-up that follows always waits.
CriticalSection LifecycleLock;

// The started library is one holder of the module reference its timers share,
// so that timers started and stopped meanwhile never reach the loader. Set by
// the first start-up, cleared by the last shut-down, under LifecycleLock.
bool StartedHoldsModule = false;

}  // namespace

VantorResult Startup() {
  if (::InterlockedIncrement(&StartupCount) != kNotStarted + 1) return VANTOR_OK;

  const bool held = AddSharedHold();  // outside the lock: it may call the loader
  CriticalSectionGuard guard(LifecycleLock);
  StartedHoldsModule = held;
  HWND window = MainContextWindow.Create(ModuleHandle);
  if (window == nullptr) return VANTOR_ERROR;
  const DWORD threadId = ::GetCurrentThreadId();
  if (threadId != 0 && !AddWindowEntry(threadId, window)) {
    MainContextWindow.Destroy(ModuleHandle);
    return VANTOR_ERROR;
  }
  MainThreadId.store(threadId, std::memory_order_release);
  MainWindowHandle.store(window, std::memory_order_release);

  EmptyPlugInTable();
  LocateProfile(ModuleHandle);  // a profile that cannot be located does not fail start-up
  return VANTOR_OK;
}

VantorResult Shutdown() {
  bool dropHold = false;
  DiscardedCalls discarded;  // the main context's queued calls: their discards run after the lock
  HeldPlugIns plugIns;       // unloaded after those discards, which may be their code
  {
    CriticalSectionGuard guard(LifecycleLock);
    if (::InterlockedDecrement(&StartupCount) > kNotStarted) return VANTOR_OK;

    plugIns = TakeHeldPlugIns();
    // Only the entry that start-up made; a worker that started the library keeps its own.
    RemoveWindowEntry(MainThreadId.load(std::memory_order_acquire), MainContextWindow.Handle());
    discarded = MainContextWindow.Destroy(ModuleHandle);
    MainThreadId.store(0, std::memory_order_release);
    MainWindowHandle.store(nullptr, std::memory_order_release);
    dropHold = StartedHoldsModule;
    StartedHoldsModule = false;
  }
  discarded.Discard();
  FreePlugIns(plugIns);
  // The host's reference keeps this export mapped when the hold was the last.
  if (dropHold && DropSharedHolds(1)) ReleaseModule();
  return VANTOR_OK;
}

}  // namespace vantor
