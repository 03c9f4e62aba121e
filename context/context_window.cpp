#include "context/context_window.h"

#include <cstring>

#include "context/call_record.h"
#include "core/critical_section.h"
#include "core/module_reference.h"
#include "core/scoped_handle.h"

namespace vantor {
namespace {

constexpr int kWindowExtraBytes = 4;
constexpr int kContextSlot = 0;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;  // 0xCF0000; never shown
constexpr UINT kOwnerDestroyTimeoutMs = 5000;

// Held for the use count together with the registration or unregistration it triggers.
// Made before, and destroyed after, the main context's window, whose
// destructor may release the class at process exit.
__attribute__((init_priority(1000))) CriticalSection ClassLock;
LONG ClassUseCount = 0;  // context windows created and not yet destroyed

void SetContextSlot(HWND window, ContextWindow* context) {
  ::SetWindowLongA(window, kContextSlot, static_cast<LONG>(reinterpret_cast<LONG_PTR>(context)));
}

ContextWindow* ContextSlot(HWND window) {
  return reinterpret_cast<ContextWindow*>(static_cast<LONG_PTR>(::GetWindowLongA(window, kContextSlot)));
}

bool IsContextWindowClass(HWND window) {
  char name[sizeof kContextClassName + 1] = {};
  const int length = ::GetClassNameA(window, name, sizeof name);
  return length == static_cast<int>(sizeof kContextClassName - 1) &&
         std::strcmp(name, kContextClassName) == 0;
}

LRESULT CALLBACK ContextWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) return 0;
  if (message == WM_CONTEXT_CALL) {
    RunPostedCall(window, lParam);
    return 0;
  }
  if (const ContextWindow* context = ContextSlot(window)) {
    const LRESULT result = context->CallHandler(window, message, wParam, lParam);
    if (result != 0) return result;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

// Keeps the slot empty while the window is being created, so that no
// creation message reaches a handler.
LRESULT CALLBACK CreationHookProc(int code, WPARAM wParam, LPARAM /*lParam*/) {
  // Other windows the system may make for this thread meanwhile are left alone.
  if (code == HCBT_CREATEWND && IsContextWindowClass(reinterpret_cast<HWND>(wParam))) {
    SetContextSlot(reinterpret_cast<HWND>(wParam), nullptr);
  }
  return 0;
}

// A window that the releasing thread could not destroy (another thread owns
// it) keeps the class registered after the count fell to 0; it is still ours.
bool IsOwnClassStillRegistered(HINSTANCE module) {
  WNDCLASSA windowClass;
  return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS &&
         ::GetClassInfoA(module, kContextClassName, &windowClass) != 0 &&
         windowClass.lpfnWndProc == ContextWindowProc;
}

bool AcquireClass(HINSTANCE module) {
  CriticalSectionGuard guard(ClassLock);
  if (ClassUseCount == 0) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ContextWindowProc;
    windowClass.cbWndExtra = kWindowExtraBytes;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kContextClassName;
    if (::RegisterClassA(&windowClass) == 0 && !IsOwnClassStillRegistered(module)) return false;
  }
  ++ClassUseCount;
  return true;
}

void ReleaseClass(HINSTANCE module) {
  CriticalSectionGuard guard(ClassLock);
  if (--ClassUseCount == 0) ::UnregisterClassA(kContextClassName, module);
}

HWND CreateContextWindow(HINSTANCE module) {
  // Removed on every path.
  const ScopedHook hook(::SetWindowsHookExA(WH_CBT, CreationHookProc, nullptr, ::GetCurrentThreadId()));
  return ::CreateWindowExA(0, kContextClassName, nullptr, kWindowStyle, 0, 0, 0, 0, nullptr, nullptr, module,
                           nullptr);
}

void VANTOR_API DestroyOwnWindow(uint32_t window, uint32_t /*unused*/) {
  WindowTraits::Close(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)));
}

// Only the owner can destroy a window, as a last shut-down made on another
// thread than the first start-up needs: the owner is asked to, and waited for
// a while. A window it has not destroyed by then goes on its next dispatch of
// WM_CLOSE, and keeps the library mapped for good, since its procedure is the
// library's.
void DestroyOnOwnerThread(HWND window) {
  if (SendCall(window, DestroyOwnWindow, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)), 0,
               kOwnerDestroyTimeoutMs) ||
      !::IsWindow(window)) {
    return;
  }
  HoldModule();
  ::PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

ContextWindow::~ContextWindow() {
  HWND window = Handle();
  // Only at process exit, or for a worker that never published its window:
  // no discard is called into code that may be torn down already.
  if (window != nullptr && ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
    Destroy(module_).Abandon();
  }
}

HWND ContextWindow::Create(HINSTANCE module) {
  if (!AcquireClass(module)) return nullptr;
  HWND window = CreateContextWindow(module);
  if (window == nullptr) {
    ReleaseClass(module);
    return nullptr;
  }
  module_ = module;
  hwnd_.store(window, std::memory_order_release);
  SetContextSlot(window, this);
  return window;
}

DiscardedCalls ContextWindow::Destroy(HINSTANCE module) {
  HWND window = hwnd_.load(std::memory_order_acquire);
  if (window == nullptr) return {};
  SetContextSlot(window, nullptr);
  // A window another thread owns is refused with ERROR_ACCESS_DENIED; one that
  // is gone already (with its thread, or by WM_CLOSE) needs nothing more.
  if (!WindowTraits::Close(window) && ::GetLastError() == ERROR_ACCESS_DENIED) DestroyOnOwnerThread(window);
  hwnd_.store(nullptr, std::memory_order_release);
  DiscardedCalls discarded = TakePostedCalls(window);
  ReleaseClass(module);
  return discarded;
}

bool ContextWindow::AttachHandler(MessageHandler handler) {
  MessageHandler none = nullptr;
  return handler_.compare_exchange_strong(none, handler, std::memory_order_acq_rel);
}

LRESULT ContextWindow::CallHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
  MessageHandler handler = handler_.load(std::memory_order_acquire);
  return handler != nullptr ? handler(window, message, wParam, lParam) : 0;
}

}  // namespace vantor
