// The library's entry point: it remembers the module handle, lets go of what
// names a thread that ends (its main context, windows handed to it, bindings
// to it, its timers), and on an unload gives back what the static runtime
// keeps for the whole process and frees its tables. At process exit it
// touches nothing, and the runtime destroys none of its tables: threads
// the exit killed may hold any lock.
// All global objects exist before it runs; start-up work is done by
// VantorStartup.
#include <windows.h>

#include "context/context_registry.h"
#include "context/main_context.h"
#include "context/call_record.h"
#include "context/context_window.h"
#include "core/module.h"
#include "core/runtime_semaphores.h"
#include "library/lifecycle.h"
#include "timer/timer_thread_end.h"

namespace __gnu_cxx {
// The runtime's emergency exception pool, allocated at load and otherwise
// never freed: every load and unload would keep one.
void __freeres();
}  // namespace __gnu_cxx

namespace {

// The library's globals live in NoDestructor storage, which the runtime's
// exit code never walks; an unload gives them back here.
void DestroyGlobalTables() {
  vantor::DestroyPendingCallTable();
  vantor::DestroyContextTables();
  vantor::DestroyHandOffTable();
  vantor::DestroyTimerTable();
  vantor::DestroyWindowClassLock();
  vantor::DestroyLifecycleLock();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      vantor::ModuleHandle = instance;
      break;
    case DLL_THREAD_DETACH:
      vantor::ForgetEndingMainContext();
      vantor::EndHandedOffWindows();
      vantor::ForgetEndingThreadBindings();
      vantor::ForgetEndingThreadTimers();
      break;
    case DLL_PROCESS_DETACH:
      // Only for FreeLibrary: at process exit the memory goes anyway.
      if (reserved == nullptr) {
        vantor::TakeAllPostedCalls().Discard();  // calls whose window went with its thread
        DestroyGlobalTables();
        __gnu_cxx::__freeres();
        vantor::CloseRuntimeSemaphores();
      }
      break;
    default:
      break;
  }
  return TRUE;
}
