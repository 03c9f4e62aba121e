// The exports of the context family: workers, messages to contexts, and
// marshalled calls, plain and with a discard. Each checks its arguments and calls the C++ function that
// does the work under the export guard (a function declared noexcept is
// called bare). The marshalled calls pass the export's name for the trace of
// a refusal.
#include <windows.h>

#include "context/routing.h"
#include "context/worker_thread.h"
#include "core/export_guard.h"
#include "exports/vantor.h"

using vantor::GuardExport;

extern "C" {

// ---- Workers ---------------------------------------------------------------

VantorResult VANTOR_API VantorThreadCreate(uint32_t* threadIdOut, HWND* windowOut,
                                           VantorMessageHandler handler) noexcept {
  // Refused before the guard is entered, so CreateWorker is only reached with a handler and two
  // non-null output pointers.
  if (handler == nullptr || threadIdOut == nullptr || windowOut == nullptr) return VANTOR_ERROR;
  // The export is noexcept, so an exception leaving it would end the process. The work therefore
  // runs as a lambda inside the guard, which is given VANTOR_ERROR as its result type's error
  // value.
  return GuardExport(VANTOR_ERROR, [&] { return vantor::CreateWorker(threadIdOut, windowOut, handler); });
}

VantorResult VANTOR_API VantorThreadDestroy(uint32_t threadId) noexcept {
  // The id goes on unchecked; whether it names a worker is for DestroyWorker to decide.
  return GuardExport(VANTOR_ERROR, [&] { return vantor::DestroyWorker(threadId); });
}

// ---- Messages --------------------------------------------------------------

VantorResult VANTOR_API VantorSendMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::SendToContext(threadId, message, wParam, lParam); });
}

VantorResult VANTOR_API VantorPostMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::PostToContext(threadId, message, wParam, lParam); });
}

VantorResult VANTOR_API VantorSendMessageTimeout(uint32_t threadId, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT flags, UINT timeoutMs,
                                                 DWORD_PTR* resultOut) noexcept {
  return GuardExport(VANTOR_ERROR, [&] {
    // A null resultOut is not refused here, unlike the output pointers of VantorThreadCreate and
    // VantorGetContext; it is passed on as it is.
    return vantor::SendToContextTimeout(threadId, message, wParam, lParam, flags, timeoutMs, resultOut);
  });
}

// ---- Contexts and marshalled calls -----------------------------------------

VantorResult VANTOR_API VantorGetContext(uint32_t* threadIdOut) noexcept {
  // The only way this export fails: with a place to write to, it stores the id and reports
  // VANTOR_OK.
  if (threadIdOut == nullptr) return VANTOR_ERROR;
  *threadIdOut = vantor::CurrentContext();
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorBindInstanceToContext(uint32_t instance, uint32_t threadId) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::BindInstanceToContext(instance, threadId); });
}

VantorResult VANTOR_API VantorChangeContext(uint32_t threadId, VantorContextCallProc function,
                                            uintptr_t first, uintptr_t second) noexcept {
  // In a CallRecord a null function marks a call with a discard, so a plain call must have one to
  // be recognised as plain when its turn comes.
  if (function == nullptr) return VANTOR_ERROR;
  // The name is captured here because __func__ inside the lambda's body would name the lambda's
  // own call operator, and the trace of a refusal needs the export.
  return GuardExport(VANTOR_ERROR, [&, name = __func__] {
    // A plain call gets no notice when its window goes before it runs. If first or second owns
    // memory, the Ex form with a discard is the one that can release it.
    return vantor::CallInContext(threadId, function, first, second, name);
  });
}

VantorResult VANTOR_API VantorChangeContextByInstance(uint32_t instance, VantorContextCallProc function,
                                                      uintptr_t first, uintptr_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&, name = __func__] {
    // Same call as in VantorChangeContext, but the target is given by instance instead of by
    // thread id.
    return vantor::CallInBoundContext(instance, function, first, second, name);
  });
}

VantorResult VANTOR_API VantorYieldToMain(VantorContextCallProc function, uintptr_t first,
                                          uintptr_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&, name = __func__] {
    return vantor::CallInMainContext(function, first, second, name);
  });
}

VantorResult VANTOR_API VantorYield(VantorContextCallProc function, uintptr_t first,
                                    uintptr_t second) noexcept {
  if (function == nullptr) return VANTOR_ERROR;
  // The values travel as two plain integers, so whatever they point to has to stay valid until the
  // function has run.
  return GuardExport(
      VANTOR_ERROR, [&, name = __func__] { return vantor::CallInOwnContext(function, first, second, name); });
}

// ---- Marshalled calls with a discard -----------------------------------------
// The same routes with a context pointer and a discard that the library calls
// when an accepted call will never run.

VantorResult VANTOR_API VantorChangeContextEx(uint32_t threadId, VantorCallRun run, VantorCallDiscard discard,
                                              void* context) noexcept {
  // Only run is required. A null discard is accepted and means that the caller needs no notice
  // when the call is dropped.
  if (run == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&, name = __func__] {
    // The argument types pick the overload: run, discard and a context pointer here, a function
    // and two integers in the plain form. Swapping in a differently typed argument could change
    // the route.
    return vantor::CallInContext(threadId, run, discard, context, name);
  });
}

VantorResult VANTOR_API VantorChangeContextByInstanceEx(uint32_t instance, VantorCallRun run,
                                                        VantorCallDiscard discard, void* context) noexcept {
  // A record without a run could never do its work: at its turn RunPostedCall would find no code
  // and go to the discard.
  if (run == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&, name = __func__] {
    return vantor::CallInBoundContext(instance, run, discard, context, name);
  });
}

VantorResult VANTOR_API VantorYieldToMainEx(VantorCallRun run, VantorCallDiscard discard,
                                            void* context) noexcept {
  if (run == nullptr) return VANTOR_ERROR;
  // Once a call is queued, context belongs to it until run or discard has been called, and exactly
  // one of them is.
  return GuardExport(VANTOR_ERROR,
                     [&, name = __func__] { return vantor::CallInMainContext(run, discard, context, name); });
}

VantorResult VANTOR_API VantorYieldEx(VantorCallRun run, VantorCallDiscard discard, void* context) noexcept {
  if (run == nullptr) return VANTOR_ERROR;
  // The discard may come on another thread than the caller's, since it runs wherever the taken
  // records are let go, so it must not rely on the caller's thread.
  return GuardExport(VANTOR_ERROR,
                     [&, name = __func__] { return vantor::CallInOwnContext(run, discard, context, name); });
}

}  // extern "C"
