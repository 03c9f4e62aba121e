// Marshalled calls: a CallRecord posted to a context window in
// WM_CONTEXT_CALL and run there by the window procedure.
//
// The window is an ordinary top-level window, so anyone can post 0x800A to
// it. The library therefore remembers every record it has posted and not yet
// run, with its target window, and runs only those; whoever takes a record
// out of that set owns it.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

using ContextCallProc = VantorContextCallProc;

struct CallRecord {
  ContextCallProc function;
  uint32_t first;
  uint32_t second;
};

// Posts a call to the window. False when nothing was queued (no memory, or
// the window is gone); the record is then freed.
bool PostCall(HWND window, ContextCallProc function, uint32_t first, uint32_t second);

// The window procedure's half: runs and frees the record when lParam is one
// that the library posted to this window; anything else is ignored.
void RunPostedCall(HWND window, LPARAM lParam);

// Frees the records still outstanding for a window that has been destroyed.
void DiscardPostedCalls(HWND window);

}  // namespace vantor
