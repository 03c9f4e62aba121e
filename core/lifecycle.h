// The library's started state: the main context and the start-up count.
#pragma once

#include <windows.h>

#include <atomic>

#include "context/context_window.h"

namespace vantor {

// The window of the thread that made the first VantorStartup.
extern ContextWindow MainContextWindow;
// 0 while the library is not started; read without a lock by VantorYieldToMain.
extern std::atomic<HWND> MainWindowHandle;
extern std::atomic<DWORD> MainThreadId;
// -1: not started; n >= 0: started n + 1 times. Changed only by interlocked
// increment and decrement.
extern volatile LONG StartupCount;

}  // namespace vantor
