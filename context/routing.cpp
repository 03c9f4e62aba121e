// Routing exports: window messages and marshalled calls delivered to a context
// named by thread id, by a bound instance, or as the main context. Lookups
// hold ContextLock only for the table work; every delivery is made after it.
#include <windows.h>

#include "context/call_record.h"
#include "context/context_registry.h"
#include "context/main_context.h"
#include "core/trace.h"
#include "exports/vantor.h"

namespace {

// The export that posts is named in the trace of a refusal.
VantorResult PostCallTo(HWND window, VantorContextCallProc function, uint32_t first, uint32_t second,
                        const char* caller = __builtin_FUNCTION()) {
  if (window == nullptr) {
    vantor::Trace(
        "%s refused a call: no such context (not started, or no context for that thread or instance)",
        caller);
    return VANTOR_ERROR;
  }
  if (vantor::PostCall(window, function, first, second)) return VANTOR_OK;
  vantor::TraceError(::GetLastError(), "%s refused a call: the post to the context failed", caller);
  return VANTOR_ERROR;
}

// Some systems leave the last error at 0 for a time-out, others report
// ERROR_TIMEOUT; both are time-outs.
VantorResult SendTimeoutFailure(DWORD lastError) {
  return lastError == 0 || lastError == ERROR_TIMEOUT ? VANTOR_ERROR_TIMEOUT : VANTOR_ERROR_SYSTEM;
}

}  // namespace

extern "C" {

VantorResult VANTOR_API VantorSendMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  HWND window = vantor::LookupWindow(threadId);
  if (window == nullptr) return VANTOR_ERROR;
  ::SendMessageA(window, message, wParam, lParam);
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorPostMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  HWND window = vantor::LookupWindow(threadId);
  if (window == nullptr) return VANTOR_ERROR;
  ::PostMessageA(window, message, wParam, lParam);
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorSendMessageTimeout(uint32_t threadId, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT flags, UINT timeoutMs,
                                                 DWORD_PTR* resultOut) noexcept {
  HWND window = vantor::LookupWindow(threadId);
  if (window == nullptr) return VANTOR_ERROR;
  ::SetLastError(0);
  if (::SendMessageTimeoutA(window, message, wParam, lParam, flags, timeoutMs, resultOut) != 0) {
    return VANTOR_OK;
  }
  return SendTimeoutFailure(::GetLastError());
}

VantorResult VANTOR_API VantorGetContext(uint32_t* threadIdOut) noexcept {
  if (threadIdOut == nullptr) return VANTOR_ERROR;
  *threadIdOut = ::GetCurrentThreadId();
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorBindInstanceToContext(uint32_t instance, uint32_t threadId) noexcept {
  if (threadId == 0) threadId = ::GetCurrentThreadId();
  return vantor::BindInstance(instance, threadId) ? VANTOR_OK : VANTOR_ERROR;
}

VantorResult VANTOR_API VantorChangeContext(uint32_t threadId, VantorContextCallProc function, uint32_t first,
                                            uint32_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  return PostCallTo(vantor::LookupWindow(threadId), function, first, second);
}

VantorResult VANTOR_API VantorChangeContextByInstance(uint32_t instance, VantorContextCallProc function,
                                                      uint32_t first, uint32_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  return PostCallTo(vantor::LookupInstanceWindow(instance), function, first, second);
}

VantorResult VANTOR_API VantorYieldToMain(VantorContextCallProc function, uint32_t first,
                                          uint32_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  return PostCallTo(vantor::MainWindowHandle.load(std::memory_order_acquire), function, first, second);
}

VantorResult VANTOR_API VantorYield(VantorContextCallProc function, uint32_t first,
                                    uint32_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  return PostCallTo(vantor::LookupWindow(::GetCurrentThreadId()), function, first, second);
}

}  // extern "C"
