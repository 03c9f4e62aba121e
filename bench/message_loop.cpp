#include "bench/message_loop.h"

#include <cstring>

#include "support/message_pump.h"

namespace vantor::bench {

namespace {

constexpr char kPlainClassName[] = "VantorBenchPlain";
constexpr char kContextClassName[] = "ZEBSERVICE";
constexpr DWORD kStartTimeoutMs = 5000;
constexpr int kClassNameCapacity = 64;
constexpr DWORD kDispatchTimeoutMs = 30000;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCallMessage) {
    // The window procedure takes ownership: the record must come from new, and the sender must not
    // touch it afterwards.
    auto* record = reinterpret_cast<PlainCallRecord*>(lParam);
    if (record != nullptr) {
      record->function(record->first, record->second);
      delete record;
    }
    return 0;
  }
  if (message == kProbeMessage) return 1;
  return ::DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterPlainClass() {
  static const bool registered = [] {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kPlainClassName;
    return ::RegisterClassA(&windowClass) != 0;
  }();
  return registered;
}

BOOL CALLBACK FindContextWindow(HWND window, LPARAM found) {
  char name[kClassNameCapacity] = {};
  ::GetClassNameA(window, name, kClassNameCapacity);
  if (std::strcmp(name, kContextClassName) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

}  // namespace

void CallCounter::Arm(LONG calls) {
  // The auto-reset event is made once and reused; the reset clears a signal left by an earlier
  // batch.
  if (done == nullptr) done = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ::ResetEvent(done);
  count = 0;
  expected = calls;
}

void WINAPI CountCall(uintptr_t counterAddress, uintptr_t) {
  auto* counter = reinterpret_cast<CallCounter*>(counterAddress);
  if (++counter->count == counter->expected) ::SetEvent(counter->done);
}

void WINAPI CountTimer(uint32_t, uintptr_t counterAddress) { CountCall(counterAddress, 0); }

HWND CreatePlainWindow() {
  if (!RegisterPlainClass()) return nullptr;
  return ::CreateWindowExA(0, kPlainClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                           ::GetModuleHandleA(nullptr), nullptr);
}

void DispatchUntilCounted(const CallCounter& counter) {
  // Lost calls end the wait at the time-out instead of hanging the run.
  support::PumpMessagesUntil([&counter] { return counter.count >= counter.expected; }, kDispatchTimeoutMs);
}

PlainLoopThread::~PlainLoopThread() {
  if (thread_ != nullptr) {
    ::PostThreadMessageA(threadId_, kStopMessage, 0, 0);
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
  }
  if (ready_ != nullptr) ::CloseHandle(ready_);
}

bool PlainLoopThread::Start() {
  // Created before the thread, which sets it once window_ is written, so Start can read window_
  // after the wait.
  ready_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = ::CreateThread(nullptr, 0, Main, this, 0, &threadId_);
  if (thread_ == nullptr) return false;
  return ::WaitForSingleObject(ready_, kStartTimeoutMs) == WAIT_OBJECT_0 && window_ != nullptr;
}

DWORD WINAPI PlainLoopThread::Main(void* self) {
  auto* owner = static_cast<PlainLoopThread*>(self);
  // Messages go to the thread that created the window, so it is created here, and destroyed here
  // too, as Windows requires.
  HWND window = CreatePlainWindow();
  owner->window_ = window;
  ::SetEvent(owner->ready_);
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    // A message posted to the thread has no window, so the same number sent to a window does not
    // stop the loop.
    if (message.hwnd == nullptr && message.message == kStopMessage) break;
    ::DispatchMessageA(&message);
  }
  if (window != nullptr) ::DestroyWindow(window);
  return 0;
}

HWND FindOwnContextWindow() {
  HWND found = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindContextWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace vantor::bench
