#include "core/module_reference.h"

#include "core/module.h"
#include "core/scoped_handle.h"

namespace vantor {

bool HoldModule() {
  HMODULE module = nullptr;
  return ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ModuleHandle),
                              &module) != 0;
}

void ReleaseModule() { ModuleTraits::Close(ModuleHandle); }

bool ReleaseModuleFromOtherThread() {
  // FreeLibrary has the shape of a thread routine: one pointer argument, the
  // callee removes it, a 32-bit result. The thread runs no code of ours.
  ScopedHandle thread(::CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(&::FreeLibrary),
                                     ModuleHandle, 0, nullptr));
  return thread.IsValid();
}

namespace {

volatile LONG SharedHolders = 0;

}  // namespace

bool AddSharedHold() {
  // The reference is added before the count leaves 0, so that whenever the
  // count is above 0 the reference is held, and the FreeLibrary of a 1 -> 0
  // drop never runs ahead of the addition it undoes.
  bool referenced = false;
  for (;;) {
    const LONG holders = SharedHolders;
    if (holders == 0 && !referenced) {
      if (!HoldModule()) return false;
      referenced = true;
    }
    if (::InterlockedCompareExchange(&SharedHolders, holders + 1, holders) != holders) continue;
    // Another thread raised the count first with a reference of its own;
    // the host's reference keeps this export mapped meanwhile.
    if (referenced && holders != 0) ReleaseModule();
    return true;
  }
}

bool DropSharedHolds(LONG holders) { return ::InterlockedExchangeAdd(&SharedHolders, -holders) == holders; }

}  // namespace vantor
