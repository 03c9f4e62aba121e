// Semaphores that the statically linked C and C++ runtime makes for its own
// locks (the unwinder's frame registry, registered at every load, above all)
// and never closes: without this, every load and unload of the library would
// keep one. The DLL's link routes the runtime's CreateSemaphoreW import
// through a recorder (--wrap of the import), and an unload closes what this
// load made.
#pragma once

namespace vantor {

// Closes every semaphore the runtime made in this load of the library. Only
// for an unload by FreeLibrary: the runtime's locks are then uncontended (no
// code of the library runs on another thread), so no semaphore is waited on
// or released again; at process exit the system closes them anyway.
void CloseRuntimeSemaphores();

}  // namespace vantor
