// VantorStartup and VantorShutdown: reference counted, so that every user of
// the shared library may call them in pairs; only the first start-up and the
// last shut-down do work.
//
// Any thread may call them, also from a DLL entry point, where the caller
// holds the loader's lock: LifecycleLock is held only for the state below and
// never across a loader call, a window call, a send or a wait, so that no
// pair waits for another.
#include "library/lifecycle.h"

#include <new>

#include "context/context_registry.h"
#include "context/main_context.h"
#include "core/critical_section.h"
#include "core/loader_lock.h"
#include "core/module.h"
#include "core/module_reference.h"
#include "core/no_destructor.h"
#include "exports/vantor.h"
#include "plugin/plugin_table.h"
#include "profile/profile_location.h"
#include "timer/timer_thread_end.h"

namespace vantor {
namespace {

constexpr LONG kNotStarted = -1;

enum class Phase {
  kStopped,
  kStarting,     // the first start-up makes the main context
  kMainContext,  // the main context exists; the first start-up reaches the loader
  kStarted,
};

// Under LifecycleLock.
struct LifecycleState {
  LONG count = kNotStarted;  // -1: not started; n >= 0: started n + 1 times
  Phase phase = Phase::kStopped;
  DWORD startingThreadId = 0;
  ContextWindow* main = nullptr;  // the main context's window; null after a failed first start-up
  // The started library is one holder of the module reference its timers
  // share, so that timers started and stopped meanwhile never reach the loader.
  bool holdsModule = false;
};

NoDestructor<CriticalSection> LifecycleLock;
CONDITION_VARIABLE PhaseChanged = CONDITION_VARIABLE_INIT;
LifecycleState State;

// Under LifecycleLock: waits, the lock released meanwhile, while a first
// start-up on another thread is under way. A caller that holds the loader's
// lock does not wait: making a window may need the loader.
void WaitForFirstStartup() {
  if (ThreadHoldsLoaderLock()) return;
  while (State.phase != Phase::kStopped && State.phase != Phase::kStarted &&
         State.startingThreadId != ::GetCurrentThreadId()) {
    ::SleepConditionVariableCS(&PhaseChanged, LifecycleLock->Native(), INFINITE);
  }
}

void EnterPhase(Phase phase) {
  State.phase = phase;
  ::WakeAllConditionVariable(&PhaseChanged);
}

// The main context window on the calling thread, entered in the registry;
// null when it cannot be made.
ContextWindow* MakeMainContext() {
  auto* context = new (std::nothrow) ContextWindow;
  if (context == nullptr) return nullptr;
  context->HoldModuleForCalls();  // this thread holds no reference of its own
  HWND window = context->Create(ModuleHandle);
  if (window != nullptr && AddMainContextEntry(::GetCurrentThreadId(), window)) return context;
  context->Destroy(ModuleHandle);
  delete context;
  return nullptr;
}

// After a handed-over main window has gone: the shut-down's plug-ins.
void FreeHandedPlugIns(void* plugIns) {
  auto* taken = static_cast<HeldPlugIns*>(plugIns);
  FreePlugIns(*taken);
  delete taken;
}

}  // namespace

void ForgetEndingMainContext() {
  const DWORD self = ::GetCurrentThreadId();
  if (MainThreadId.load(std::memory_order_acquire) != self) return;
  ContextWindow* main = nullptr;
  {
    CriticalSectionGuard guard(*LifecycleLock);
    if (MainThreadId.load(std::memory_order_acquire) != self || State.main == nullptr) return;
    main = State.main;
    State.main = nullptr;
    MainWindowHandle.store(nullptr, std::memory_order_release);
    MainThreadId.store(0, std::memory_order_release);
    RemoveWindowEntry(self, main->Handle());
  }
  EndContextWindow(main);
}

// A start-up that finds the first one under way returns once that one is
// done; from a DLL entry point it returns at once.
VantorResult Startup() {
  const DWORD self = ::GetCurrentThreadId();
  {
    CriticalSectionGuard guard(*LifecycleLock);
    if (++State.count != kNotStarted + 1) {
      WaitForFirstStartup();
      return VANTOR_OK;
    }
    State.startingThreadId = self;
    EnterPhase(Phase::kStarting);
  }

  ContextWindow* main = MakeMainContext();
  if (main != nullptr) EmptyPlugInTable();
  {
    CriticalSectionGuard guard(*LifecycleLock);
    State.main = main;
    if (main != nullptr) {
      MainThreadId.store(self, std::memory_order_release);
      MainWindowHandle.store(main->Handle(), std::memory_order_release);
    }
    EnterPhase(Phase::kMainContext);
  }

  // What reaches the loader comes after the main context is published.
  const bool held = main != nullptr && AddSharedHold();
  if (main != nullptr) LocateProfile(ModuleHandle);  // one not located does not fail start-up
  {
    CriticalSectionGuard guard(*LifecycleLock);
    State.holdsModule = held;
    State.startingThreadId = 0;
    EnterPhase(Phase::kStarted);
  }
  return main != nullptr ? VANTOR_OK : VANTOR_ERROR;
}

VantorResult Shutdown() {
  const DWORD self = ::GetCurrentThreadId();
  ContextWindow* main = nullptr;
  HandOff* handOff = nullptr;
  DWORD mainThreadId = 0;
  bool dropHold = false;
  HeldPlugIns
      plugIns;  // unloaded after the discards of the main context's queued calls, which may be their code
  {
    CriticalSectionGuard guard(*LifecycleLock);
    if (--State.count > kNotStarted) return VANTOR_OK;
    WaitForFirstStartup();  // only an unpaired shut-down meets one
    main = State.main;
    State.main = nullptr;
    mainThreadId = MainThreadId.load(std::memory_order_acquire);
    dropHold = State.holdsModule;
    State.holdsModule = false;
    plugIns = TakeHeldPlugIns();
    // Only the entry that start-up made; a worker that started the library
    // keeps its own. Under the lock, so that a new first start-up enters its
    // main context after this one has left.
    if (main != nullptr) RemoveWindowEntry(mainThreadId, main->Handle());
    // Another thread's window goes to that thread, with the started hold,
    // which keeps the library mapped for the window's procedure until then,
    // and with the plug-ins, unloaded after its calls' discards. Registered
    // before the main thread id is cleared: that thread's end, which takes a
    // main context still named by it, then sees the hand-off.
    if (main != nullptr && mainThreadId != self) {
      auto* handedPlugIns = new (std::nothrow) HeldPlugIns(plugIns);
      handOff = handedPlugIns == nullptr
                    ? nullptr
                    : PrepareHandOff(main, mainThreadId, dropHold, FreeHandedPlugIns, handedPlugIns);
      if (handOff != nullptr) {
        plugIns = HeldPlugIns();
      } else {
        delete handedPlugIns;  // the plug-ins go here, the window stays
      }
      dropHold = false;  // handed over, or kept for good with a window that cannot go
      main = nullptr;
    }
    MainThreadId.store(0, std::memory_order_release);
    MainWindowHandle.store(nullptr, std::memory_order_release);
    EnterPhase(Phase::kStopped);
  }
  // The queued calls that would kill them go with the window.
  if (mainThreadId == self) ReapCancelledTimers();
  EndContextWindow(main);  // the discards of its queued calls run here, before the plug-ins go
  FreePlugIns(plugIns);
  if (handOff != nullptr) PostHandOff(handOff);
  // The host's reference keeps this export mapped when the hold was the last.
  if (dropHold && DropSharedHolds(1)) ReleaseModule();
  return VANTOR_OK;
}

void DestroyLifecycleLock() { LifecycleLock.Destroy(); }

}  // namespace vantor
