/*
 * Loads a DLL and fills a Library with one function pointer for each export looked up by name.
 * Only a failed load counts as failure: an export that GetProcAddress does not find leaves its
 * pointer null, so callers must test a pointer before using it, as main does for Startup and
 * Shutdown.
 */
#include "bench/library.h"

namespace vantor::bench {

namespace {

// The pointer type comes from the field, but nothing ties the name string to it; the two must
// agree, or calls go through a wrong signature.
template <typename Function>
void Resolve(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

bool LoadLibraryUnderTest(const char* path, Library* library) {
  HMODULE module = ::LoadLibraryA(path);
  if (module == nullptr) return false;
  library->module = module;
  Resolve(module, "VantorStartup", &library->Startup);
  Resolve(module, "VantorShutdown", &library->Shutdown);
  Resolve(module, "VantorThreadCreate", &library->ThreadCreate);
  Resolve(module, "VantorThreadDestroy", &library->ThreadDestroy);
  Resolve(module, "VantorSendMessage", &library->SendMessage);
  Resolve(module, "VantorChangeContext", &library->ChangeContext);
  Resolve(module, "VantorYieldToMain", &library->YieldToMain);
  Resolve(module, "VantorTimerStart", &library->TimerStart);
  Resolve(module, "VantorTimerStop", &library->TimerStop);
  Resolve(module, "VantorInitializeProfile", &library->InitializeProfile);
  Resolve(module, "VantorGetProfileString", &library->GetProfileString);
  Resolve(module, "VantorGetProfileInt", &library->GetProfileInt);
  Resolve(module, "VantorGetPrivateProfileString", &library->GetPrivateProfileString);
  Resolve(module, "VantorGetPrivateProfileInt", &library->GetPrivateProfileInt);
  Resolve(module, "VantorWritePrivateProfileString", &library->WritePrivateProfileString);
  return true;
}

}  // namespace vantor::bench
