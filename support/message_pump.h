// The message pump that the tests, the host tool and the benchmarks run while
// a thread waits for something its own messages or other threads bring about.
// Not part of the library.
#pragma once

#include <windows.h>

#include <functional>

namespace vantor::support {

// No slice: between rounds the pump sleeps until a message arrives or the
// time-out, so only a message makes it look at the condition again.
constexpr DWORD kNoSlice = INFINITE;

// Dispatches what is queued for the calling thread; false when a WM_QUIT was
// found, which is put back for the thread's own loop.
inline bool DispatchQueued() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return true;
}

// Dispatches the calling thread's messages until `done` holds (true) or
// `timeoutMs` has passed (false); a WM_QUIT ends it early with done()'s
// answer. A slice bounds how late it sees a condition that another thread
// changed without posting anything.
inline bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD sliceMs = kNoSlice) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    if (!DispatchQueued()) return done();
    if (done()) return true;
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    const DWORD left = timeoutMs - elapsed;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, left < sliceMs ? left : sliceMs, QS_ALLINPUT);
  }
}

// Dispatches whatever arrives for `durationMs`.
inline void PumpMessagesFor(DWORD durationMs, DWORD sliceMs = kNoSlice) {
  PumpMessagesUntil([] { return false; }, durationMs, sliceMs);
}

}  // namespace vantor::support
