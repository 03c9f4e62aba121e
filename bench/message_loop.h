// Plain windows and threads for the raw platform baselines: a window whose
// procedure runs a heap call record the way a context window does, and a
// thread that owns one and runs the same loop as a worker.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "bench/library.h"

namespace vantor::bench {

// Message numbers used by the benchmarks. The call message and the stop
// message are those of the library's context windows and workers.
constexpr UINT kCallMessage = 0x800A;
constexpr UINT kStopMessage = 0x8009;
constexpr UINT kProbeMessage = WM_USER + 1;

// The baseline's heap record, run and freed by the plain window.
struct PlainCallRecord {
  CallProc function;
  uintptr_t first;
  uintptr_t second;
};

// Counts the calls that arrive and signals `done` at the expected count.
struct CallCounter {
  LONG count = 0;
  LONG expected = 0;
  HANDLE done = nullptr;
  void Arm(LONG calls);
};

// A ContextCallProc and a timer callback that count on the CallCounter whose
// address is their first (calls) or second (timers) argument.
void WINAPI CountCall(uintptr_t counterAddress, uintptr_t unused);
void WINAPI CountTimer(uint32_t timerId, uintptr_t counterAddress);

// Makes a plain window on the calling thread, answering kProbeMessage with 1
// and running kCallMessage records; null on failure.
HWND CreatePlainWindow();

// Dispatches the calling thread's messages until the counter is complete.
void DispatchUntilCounted(const CallCounter& counter);

// A thread with a plain window and the worker's loop: every message is
// dispatched until the thread message kStopMessage.
class PlainLoopThread {
 public:
  PlainLoopThread() = default;
  ~PlainLoopThread();
  PlainLoopThread(const PlainLoopThread&) = delete;
  PlainLoopThread& operator=(const PlainLoopThread&) = delete;

  bool Start();
  HWND Window() const { return window_; }

 private:
  static DWORD WINAPI Main(void* self);

  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HANDLE ready_ = nullptr;
  HWND window_ = nullptr;
};

// Finds the library's context window that the calling thread owns.
HWND FindOwnContextWindow();

}  // namespace vantor::bench
