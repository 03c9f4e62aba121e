#include "core/module_reference.h"

#include "core/module.h"
#include "core/scoped_handle.h"

namespace vantor {

bool HoldModule() {
  HMODULE module = nullptr;
  return ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCSTR>(&ModuleHandle), &module) != 0;
}

void ReleaseModule() { ModuleTraits::Close(ModuleHandle); }

bool ReleaseModuleFromOtherThread() {
  // FreeLibrary has the shape of a thread routine: one pointer argument, the
  // callee removes it, a 32-bit result. The thread runs no code of ours.
  ScopedHandle thread(::CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(&::FreeLibrary),
                                     ModuleHandle, 0, nullptr));
  return thread.IsValid();
}

}  // namespace vantor
