// Routing: window messages and marshalled calls delivered to a context named
// by thread id, by a bound instance, or as the main context. Lookups hold
// ContextLock only for the table work; every delivery is made after it.
#include "context/routing.h"

#include "context/call_record.h"
#include "context/context_registry.h"
#include "context/main_context.h"
#include "core/trace.h"

namespace vantor {
namespace {

// A refused call is traced under the name of the export that posted it.
VantorResult RefusedForWantOfAContext(const char* exportName) {
  Trace("%s refused a call: no such context (not started, or no context for that thread or instance)",
        exportName);
  return VANTOR_ERROR;
}

VantorResult RefusedByThePost(const char* exportName) {
  TraceError(::GetLastError(), "%s refused a call: the post to the context failed", exportName);
  return VANTOR_ERROR;
}

VantorResult PostCallTo(HWND window, ContextCallProc function, uintptr_t first, uintptr_t second,
                        const char* exportName) {
  if (window == nullptr) return RefusedForWantOfAContext(exportName);
  return PostCall(window, function, first, second) ? VANTOR_OK : RefusedByThePost(exportName);
}

VantorResult PostCallTo(HWND window, VantorCallRun run, VantorCallDiscard discard, void* context,
                        const char* exportName) {
  if (window == nullptr) return RefusedForWantOfAContext(exportName);
  return PostCallEx(window, run, discard, context) ? VANTOR_OK : RefusedByThePost(exportName);
}

// Some systems leave the last error at 0 for a time-out, others report
// ERROR_TIMEOUT; both are time-outs.
VantorResult SendTimeoutFailure(DWORD lastError) {
  return lastError == 0 || lastError == ERROR_TIMEOUT ? VANTOR_ERROR_TIMEOUT : VANTOR_ERROR_SYSTEM;
}

}  // namespace

VantorResult SendToContext(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = LookupWindow(threadId);
  if (window == nullptr) return VANTOR_ERROR;
  ::SendMessageA(window, message, wParam, lParam);
  return VANTOR_OK;
}

VantorResult PostToContext(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = LookupWindow(threadId);
  if (window == nullptr) return VANTOR_ERROR;
  ::PostMessageA(window, message, wParam, lParam);
  return VANTOR_OK;
}

VantorResult SendToContextTimeout(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                  UINT timeoutMs, DWORD_PTR* resultOut) {
  HWND window = LookupWindow(threadId);
  if (window == nullptr) return VANTOR_ERROR;
  ::SetLastError(0);
  if (::SendMessageTimeoutA(window, message, wParam, lParam, flags, timeoutMs, resultOut) != 0) {
    return VANTOR_OK;
  }
  return SendTimeoutFailure(::GetLastError());
}

uint32_t CurrentContext() noexcept { return ::GetCurrentThreadId(); }

VantorResult BindInstanceToContext(uint32_t instance, uint32_t threadId) {
  if (threadId == 0) threadId = ::GetCurrentThreadId();
  return BindInstance(instance, threadId) ? VANTOR_OK : VANTOR_ERROR;
}

VantorResult CallInContext(uint32_t threadId, ContextCallProc function, uintptr_t first, uintptr_t second,
                           const char* exportName) {
  return PostCallTo(LookupWindow(threadId), function, first, second, exportName);
}

VantorResult CallInBoundContext(uint32_t instance, ContextCallProc function, uintptr_t first,
                                uintptr_t second, const char* exportName) {
  return PostCallTo(LookupInstanceWindow(instance), function, first, second, exportName);
}

VantorResult CallInMainContext(ContextCallProc function, uintptr_t first, uintptr_t second,
                               const char* exportName) {
  return PostCallTo(MainWindowHandle.load(std::memory_order_acquire), function, first, second, exportName);
}

VantorResult CallInOwnContext(ContextCallProc function, uintptr_t first, uintptr_t second,
                              const char* exportName) {
  return PostCallTo(LookupWindow(::GetCurrentThreadId()), function, first, second, exportName);
}

VantorResult CallInContext(uint32_t threadId, VantorCallRun run, VantorCallDiscard discard, void* context,
                           const char* exportName) {
  return PostCallTo(LookupWindow(threadId), run, discard, context, exportName);
}

VantorResult CallInBoundContext(uint32_t instance, VantorCallRun run, VantorCallDiscard discard,
                                void* context, const char* exportName) {
  return PostCallTo(LookupInstanceWindow(instance), run, discard, context, exportName);
}

VantorResult CallInMainContext(VantorCallRun run, VantorCallDiscard discard, void* context,
                               const char* exportName) {
  return PostCallTo(MainWindowHandle.load(std::memory_order_acquire), run, discard, context, exportName);
}

VantorResult CallInOwnContext(VantorCallRun run, VantorCallDiscard discard, void* context,
                              const char* exportName) {
  return PostCallTo(LookupWindow(::GetCurrentThreadId()), run, discard, context, exportName);
}

}  // namespace vantor
