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

}  // namespace vantor
