// Start-up and shut-down state that the entry point needs as a thread ends.
#pragma once

namespace vantor {

// Called as a thread ends: a main context whose thread ends without the last
// shut-down goes with its thread, so that nothing stale names its thread id.
void ForgetEndingMainContext();

}  // namespace vantor
