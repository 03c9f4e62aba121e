// A host that exits while the library is started and a thread of its own
// creates and destroys workers: ExitProcess kills that thread wherever it is,
// and the library's detach must then end without waiting for anything.
#include <windows.h>

#include <stdint.h>

#include "exports/vantor.h"

namespace {

constexpr DWORD kLoadMs = 40;  // after the first cycle: the worker loop is busy
constexpr DWORD kFirstCycleMs = 5000;

volatile LONG Cycles = 0;

LRESULT VANTOR_API Handler(HWND, UINT, WPARAM, LPARAM) { return 0; }

DWORD WINAPI CreateAndDestroyWorkers(void*) {
  for (;;) {
    uint32_t id = 0;
    HWND window = nullptr;
    if (VantorThreadCreate(&id, &window, Handler) == VANTOR_OK) VantorThreadDestroy(id);
    ::InterlockedIncrement(&Cycles);
  }
}

}  // namespace

int main() {
  if (VantorStartup() != VANTOR_OK) return 2;
  HANDLE thread = ::CreateThread(nullptr, 0, CreateAndDestroyWorkers, nullptr, 0, nullptr);
  if (thread == nullptr) return 3;
  const DWORD start = ::GetTickCount();
  while (Cycles == 0 && ::GetTickCount() - start < kFirstCycleMs) ::Sleep(1);
  ::Sleep(kLoadMs);
  ::ExitProcess(Cycles > 0 ? 0 : 4);
}
