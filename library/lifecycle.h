// Start-up and shut-down of the library, counted: only the first start-up and
// the last shut-down do work.
#pragma once

#include "exports/vantor.h"

namespace vantor {

// The first call makes the calling thread's window the main context, empties
// the plug-in table and locates the library's profile. A failed first
// start-up is not undone: the count stays raised until a matching Shutdown,
// and later start-ups only count.
VantorResult Startup();
// The last call frees the plug-ins still held and takes the main context
// down.
VantorResult Shutdown();

// Called as a thread ends: a main context whose thread ends without the last
// shut-down goes with its thread, so that nothing stale names its thread id.
void ForgetEndingMainContext();

// On an unload only: frees the lifecycle's lock.
void DestroyLifecycleLock();

}  // namespace vantor
