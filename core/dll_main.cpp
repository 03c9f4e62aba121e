// The library's entry point: it only remembers the module handle. All global
// objects exist before it runs; start-up work is done by VantorStartup.
#include <windows.h>

#include "core/module.h"

namespace vantor {

HINSTANCE ModuleHandle = nullptr;

}  // namespace vantor

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) vantor::ModuleHandle = instance;
  return TRUE;
}
