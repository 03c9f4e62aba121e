// The main context: the window and thread of the first VantorStartup, which
// whatever is yielded to the main context reaches.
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

}  // namespace vantor
