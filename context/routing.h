// Routing: window messages and marshalled calls delivered to a context named
// by thread id, by a bound instance, or as the main context.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "context/call_record.h"
#include "exports/vantor.h"

namespace vantor {

// Sends or posts the message to the context window of the thread;
// VANTOR_ERROR when the thread has none.
VantorResult SendToContext(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
VantorResult PostToContext(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageTimeoutA to the thread's context window: VANTOR_ERROR_TIMEOUT
// for a time-out, VANTOR_ERROR_SYSTEM for another failure of the send.
VantorResult SendToContextTimeout(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                  UINT timeoutMs, DWORD_PTR* resultOut);

// The calling thread's context id: its thread id.
uint32_t CurrentContext() noexcept;
// Binds the instance to the context of the thread (0: the calling thread).
VantorResult BindInstanceToContext(uint32_t instance, uint32_t threadId);

// Posts a marshalled call (`function` non-null) to the context of the thread,
// of the thread an instance is bound to, to the main context, or to the
// calling thread's own; VANTOR_ERROR when there is no such context or
// nothing could be queued. A refusal is traced under `exportName`, the name of
// the export that asked.
VantorResult CallInContext(uint32_t threadId, ContextCallProc function, uintptr_t first, uintptr_t second,
                           const char* exportName);
VantorResult CallInBoundContext(uint32_t instance, ContextCallProc function, uintptr_t first,
                                uintptr_t second, const char* exportName);
VantorResult CallInMainContext(ContextCallProc function, uintptr_t first, uintptr_t second,
                               const char* exportName);
VantorResult CallInOwnContext(ContextCallProc function, uintptr_t first, uintptr_t second,
                              const char* exportName);

// The same four routes for a call with a discard (`run` non-null; `discard`
// may be null). VANTOR_OK when the call was taken over: its run or its
// discard is then called exactly once. VANTOR_ERROR, with neither called,
// when there is no such context or the call could not be queued.
VantorResult CallInContext(uint32_t threadId, VantorCallRun run, VantorCallDiscard discard, void* context,
                           const char* exportName);
VantorResult CallInBoundContext(uint32_t instance, VantorCallRun run, VantorCallDiscard discard,
                                void* context, const char* exportName);
VantorResult CallInMainContext(VantorCallRun run, VantorCallDiscard discard, void* context,
                               const char* exportName);
VantorResult CallInOwnContext(VantorCallRun run, VantorCallDiscard discard, void* context,
                              const char* exportName);

}  // namespace vantor
