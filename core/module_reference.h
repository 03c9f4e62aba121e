// References on the library's own module, held by whatever may still run its
// code after the host's FreeLibrary: a worker thread, a live system timer.
#pragma once

#include <windows.h>

namespace vantor {

// Adds one reference; false when the system refused.
bool HoldModule();

// Drops one reference. Only for code that another reference surely keeps
// mapped meanwhile, such as an export the host is calling.
void ReleaseModule();

// Drops one reference from the entry point, where FreeLibrary must not be
// called: a short thread runs the system's FreeLibrary, and its start waits
// for the loader lock, so it runs once this thread has left the library's
// code. False when that thread could not be started (the reference stays, and
// the library with it).
bool ReleaseModuleFromOtherThread();

// Holders of one shared reference: the library's live system timers and its
// started state. Only the first holder adds the module reference, so that
// starting and stopping timers rarely reaches the loader (whose lock both
// GetModuleHandleEx and FreeLibrary take).
//
// Adds one holder; false when the system refused the reference.
bool AddSharedHold();

// Drops `holders` holders. True when they were the last: the caller then owns
// the shared reference and drops it as its place allows (ReleaseModule inside
// an export, FreeLibrary as the very last step of a timer expiry, or
// ReleaseModuleFromOtherThread in the entry point).
bool DropSharedHolds(LONG holders);

}  // namespace vantor
