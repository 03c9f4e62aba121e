// Worker threads: threads that are contexts from their first moment, with a
// window whose MessageHandler is the creator's, and a message loop that runs
// until WM_CONTEXT_STOP, posted to the thread or to a window of it.
#pragma once

#include <windows.h>

#include "context/thread_record.h"
#include "exports/vantor.h"

namespace vantor {

constexpr UINT WM_CONTEXT_STOP = VANTOR_WM_CONTEXT_STOP;
constexpr DWORD kWorkerHandshakeTimeoutMs = 5000;
constexpr DWORD kWorkerStopTimeoutMs = 30000;
constexpr int kStoppingWorkerPriority = THREAD_PRIORITY_TIME_CRITICAL;
// Address space reserved for a worker's stack (and so the most a handler may
// use), whatever the host's executable asks for its own threads: 2 MB with
// mingw-w64's defaults, which would leave room for some 600 workers in a
// 32-bit process.
constexpr SIZE_T kWorkerStackReserve = 1024 * 1024;

// Starts a worker whose window calls `handler` (non-null) and waits for it to
// run; its thread id and window into the (non-null) outs, or VANTOR_ERROR
// with *threadIdOut 0.
VantorResult CreateWorker(uint32_t* threadIdOut, HWND* windowOut, MessageHandler handler);
// Stops the worker and waits for its end; a worker destroying itself only
// asks for its stop. VANTOR_ERROR_TIMEOUT when the worker did not end within
// the stop wait: it is still running, and ends on its own once its handler
// returns. VANTOR_OK for an id that names no worker.
VantorResult DestroyWorker(uint32_t threadId);

}  // namespace vantor
