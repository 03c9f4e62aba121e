// Helpers of the context tests: pumping the test thread's messages, finding
// the library's windows and class, and running code on a context.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "core/scoped_handle.h"
#include "exports/vantor.h"
#include "support/message_pump.h"

namespace context_test {

constexpr char kClassName[] = "ZEBSERVICE";
constexpr DWORD kPumpTimeoutMs = 5000;
constexpr DWORD kPumpSliceMs = 10;

inline HMODULE VantorModule() { return ::GetModuleHandleA("Vantor.dll"); }

inline bool ContextClassRegistered() {
  WNDCLASSA windowClass;
  return ::GetClassInfoA(VantorModule(), kClassName, &windowClass) != 0;
}

// Registers a class of the library's name for its module, which makes every
// context window impossible to create; false if the registration failed.
inline bool RegisterSquatterClass() {
  WNDCLASSA squatter = {};
  squatter.lpfnWndProc = ::DefWindowProcA;
  squatter.hInstance = VantorModule();
  squatter.lpszClassName = kClassName;
  return ::RegisterClassA(&squatter) != 0;
}

inline bool IsContextWindow(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof name);
  return std::strcmp(name, kClassName) == 0;
}

inline BOOL CALLBACK KeepFirstContextWindow(HWND window, LPARAM found) {
  if (!IsContextWindow(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The first "ZEBSERVICE" window of a thread, or 0.
inline HWND FindContextWindow(DWORD threadId) {
  HWND found = nullptr;
  ::EnumThreadWindows(threadId, KeepFirstContextWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Dispatches the calling thread's messages until done() or the time-out.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = kPumpTimeoutMs) {
  return vantor::support::PumpMessagesUntil(done, timeoutMs, kPumpSliceMs);
}

// Dispatches whatever is queued now.
inline void PumpPending() { vantor::support::DispatchQueued(); }

// A pointer through a marshalled call's pointer-sized argument, and back.
inline uintptr_t Pass(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
template <typename T>
T* Unpass(uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

// A marshalled call that runs a std::function and notes the thread it ran
// on. The done event, if any, is set last: the waiter may free the task then.
struct Task {
  std::function<void()> body;
  std::atomic<DWORD> ranOn{0};
  std::atomic<int> runs{0};
  HANDLE done = nullptr;
};

inline void VANTOR_API RunTask(uintptr_t task, uintptr_t /*unused*/) {
  Task* t = Unpass<Task>(task);
  t->ranOn = ::GetCurrentThreadId();
  if (t->body) t->body();
  ++t->runs;
  if (t->done != nullptr) ::SetEvent(t->done);
}

// Runs body on the context of threadId and waits until it has run; the
// calling thread does not pump, so the target must be another thread.
inline bool RunOnContext(uint32_t threadId, std::function<void()> body) {
  // A task that has not run by the time-out is left allocated (and its
  // event open): it may still run later.
  auto* task = new Task;
  task->body = std::move(body);
  task->done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (VantorChangeContext(threadId, RunTask, Pass(task), 0) != VANTOR_OK) {
    ::CloseHandle(task->done);
    delete task;
    return false;
  }
  if (::WaitForSingleObject(task->done, kPumpTimeoutMs) != WAIT_OBJECT_0) return false;
  ::CloseHandle(task->done);
  delete task;
  return true;
}

}  // namespace context_test
