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

}  // namespace vantor
