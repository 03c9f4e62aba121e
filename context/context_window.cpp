#include "context/context_window.h"

#include <cstring>

#include "context/call_record.h"
#include "core/critical_section.h"
#include "core/module.h"
#include "core/module_reference.h"
#include "core/scoped_handle.h"

// The context window procedure. A call run on a window that holds the module
// for its calls (the main context's: its thread holds no reference of its
// own) may shut the library down and let the host's last reference go; the
// call's hold is dropped on the way out, and when it was the last,
// ContextWindowWork hands back the module (in edx) and ContextWindowProc
// leaves by a jump to FreeLibrary with the stack as its caller made it, so
// that no code of ours runs after the unload.
// Both are named for the assembler, which calls and defines them by these names: on i686 with the
// leading underscore and the argument bytes, on x64 as they are.
#if defined(_WIN64)
#define VANTOR_WINDOW_SYMBOL(name) #name
#else
#define VANTOR_WINDOW_SYMBOL(name) "_" #name "@16"
#endif
LRESULT CALLBACK ContextWindowProc(HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) __asm__(VANTOR_WINDOW_SYMBOL(ContextWindowProc));
unsigned long long WINAPI ContextWindowWork(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) __asm__(VANTOR_WINDOW_SYMBOL(ContextWindowWork));

#if defined(_WIN64)
// x64: a result and a module do not fit one register pair, so ContextWindowWork gives the module for a
// call (whose result is 0) and the result for any other message; the stub keeps the message to tell
// them apart. The frame is the shadow space and that slot, 16-byte aligned and described for the
// unwinder; every way out is an epilog of the forms it knows.
asm(R"(
  .text
  .globl ContextWindowProc
  .def ContextWindowProc; .scl 2; .type 32; .endef
  .seh_proc ContextWindowProc
ContextWindowProc:
  subq $56, %rsp
  .seh_stackalloc 56
  .seh_endprologue
  movl %edx, 40(%rsp)
  call ContextWindowWork
  cmpl $0x800A, 40(%rsp)
  jne 0f
  testq %rax, %rax
  jnz 1f
0:
  addq $56, %rsp
  ret
1:
  movq %rax, %rcx
  addq $56, %rsp
  rex.W jmp *__imp_FreeLibrary(%rip)
  .seh_endproc
)");
#else
asm(R"(
  .text
  .globl _ContextWindowProc@16
  .def _ContextWindowProc@16; .scl 2; .type 32; .endef
_ContextWindowProc@16:
  pushl 16(%esp)
  pushl 16(%esp)
  pushl 16(%esp)
  pushl 16(%esp)
  call _ContextWindowWork@16
  testl %edx, %edx
  jnz 1f
  ret $16
1:
  popl %ecx
  addl $16, %esp
  pushl %edx
  pushl %ecx
  jmp *__imp__FreeLibrary@4
)");
#endif

namespace vantor {
namespace {

constexpr int kWindowExtraBytes = sizeof(LONG_PTR);  // one pointer
constexpr int kContextSlot = 0;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;  // 0xCF0000; never shown
constexpr int kModuleShift = 32;  // ContextWindowWork's module to free goes in the upper half (edx)

// Held for the use count together with the registration or unregistration it triggers.
CriticalSection ClassLock;
LONG ClassUseCount = 0;  // context windows created and not yet destroyed

void SetContextSlot(HWND window, ContextWindow* context) {
  ::SetWindowLongPtrA(window, kContextSlot, reinterpret_cast<LONG_PTR>(context));
}

ContextWindow* ContextSlot(HWND window) {
  return reinterpret_cast<ContextWindow*>(::GetWindowLongPtrA(window, kContextSlot));
}

bool IsContextWindowClass(HWND window) {
  char name[sizeof kContextClassName + 1] = {};
  const int length = ::GetClassNameA(window, name, sizeof name);
  return length == static_cast<int>(sizeof kContextClassName - 1) &&
         std::strcmp(name, kContextClassName) == 0;
}

// Runs a posted call, under a hold on the module when the window asks for
// one; the module to free when that hold was the last, else 0.
HMODULE RunCall(HWND window, LPARAM lParam) {
  const ContextWindow* context = ContextSlot(window);
  const bool held = context != nullptr && context->HoldsModuleForCalls() && AddSharedHold();
  RunPostedCall(window, lParam);  // the call may destroy the window and its object
  return held && DropSharedHolds(1) ? ModuleHandle : nullptr;
}

LRESULT WindowResult(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) return 0;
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

}  // namespace

ContextWindow::~ContextWindow() {
  HWND window = Handle();
  // Only for a worker that never published its window (no main context
  // window is global): no discard is called into code that may be torn down.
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
  WindowTraits::Close(window);  // fails for one gone already (with its thread, or by WM_CLOSE)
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

unsigned long long WINAPI ContextWindowWork(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace vantor;
#if defined(_WIN64)
  static_assert(WM_CONTEXT_CALL == 0x800A, "the x64 stub compares the message with it");
  if (message == WM_CONTEXT_CALL) return reinterpret_cast<uintptr_t>(RunCall(window, lParam));
#else
  if (message == WM_CONTEXT_CALL) {
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(RunCall(window, lParam)))
           << kModuleShift;
  }
#endif
  return static_cast<unsigned long long>(
      static_cast<ULONG_PTR>(WindowResult(window, message, wParam, lParam)));
}
