#include "tools/message_pump.h"

#include <windows.h>

namespace vantor::tool {

namespace {

// The wait wakes for messages at once; the slice bounds how late it sees a
// condition that another thread changed without posting anything.
constexpr DWORD kPumpSliceMs = 5;

// Dispatches what is queued; false when a WM_QUIT was found (and put back).
bool DispatchQueued() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));
      return false;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return true;
}

}  // namespace

bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    if (!DispatchQueued()) return done();
    if (done()) return true;
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    const DWORD left = timeoutMs - elapsed;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kPumpSliceMs ? left : kPumpSliceMs, QS_ALLINPUT);
  }
}

void PumpMessagesFor(uint32_t durationMs) {
  PumpMessagesUntil([] { return false; }, durationMs);
}

}  // namespace vantor::tool
