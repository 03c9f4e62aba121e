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

// Drops one reference from a thread that cannot return into the library
// afterwards: a short thread of the system's FreeLibrary does it. False when
// that thread could not be started (the reference then stays).
bool ReleaseModuleFromOtherThread();

}  // namespace vantor
