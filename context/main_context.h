// The main context: the window and thread of the first VantorStartup, which
// whatever is yielded to the main context reaches.
#pragma once

#include <windows.h>

#include <atomic>

#include "context/context_window.h"

namespace vantor {

// 0 while the library is not started; read without a lock by VantorYieldToMain.
extern std::atomic<HWND> MainWindowHandle;
extern std::atomic<DWORD> MainThreadId;

// Takes down a main context window and frees its object. On its own thread
// the window goes at once. From another thread its destruction is handed to
// its thread, which destroys it at its next dispatch or as it ends; until then
// the hand-off holds the module, since the window's procedure is the
// library's. Nothing here waits.
void EndContextWindow(ContextWindow* context, DWORD ownerThreadId);

// Called as a thread ends: takes down the windows handed to it.
void EndHandedOffWindows();

}  // namespace vantor
