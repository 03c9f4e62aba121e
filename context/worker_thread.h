// Worker threads: threads that are contexts from their first moment, with a
// window whose MessageHandler is the creator's, and a message loop that runs
// until the thread message WM_CONTEXT_STOP.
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

}  // namespace vantor
