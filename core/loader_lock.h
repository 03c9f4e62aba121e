// Whether the calling thread holds the system loader's lock: it runs a DLL
// entry point, or a loader callback. A thread that starts or ends passes
// through the loader, so such a caller must not wait for one.
#pragma once

namespace vantor {

bool ThreadHoldsLoaderLock();

}  // namespace vantor
