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

// Takes down a main context window on its own thread (or one gone with its
// thread) and frees its object; the discards of its queued calls run here.
void EndContextWindow(ContextWindow* context);

// A window whose destruction is handed to its own thread, which destroys it
// at its next dispatch or as it ends; until then the hand-off holds the
// module, since the window's procedure is the library's.
struct HandOff;

// Registers the hand-off of a window owned by another thread; no window call,
// no wait, no loader call, so that the lifecycle lock may be held: taken
// together with the main context, the hand-off is then always seen by its
// thread's end. It takes over the caller's hold on the module when
// `takesHold`, and calls `after` with `afterContext` once the window is gone
// and its queued calls are discarded (the shut-down's unloading of the
// plug-ins, whose code those discards may be). Null when no memory is left
// (the window then stays, and with the hold the library; `after` is not
// called).
using AfterHandOff = void (*)(void* afterContext);
HandOff* PrepareHandOff(ContextWindow* context, DWORD ownerThreadId, bool takesHold, AfterHandOff after,
                        void* afterContext);
// Asks the owner thread to destroy the window. Nothing here waits.
void PostHandOff(HandOff* handOff);

// Called as a thread ends: takes down the windows handed to it.
void EndHandedOffWindows();

// On an unload only: frees the list of hand-offs and its lock.
void DestroyHandOffTable();

}  // namespace vantor
