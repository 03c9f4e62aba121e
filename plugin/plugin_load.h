// Loading a plug-in found by a search, and unloading it by its handle.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

// Loads the file that `search` (non-null) names and puts its table handle
// into search->handle (0 when the table is full: the module then stays loaded
// outside it), and the addresses of the `count` names into `procs`.
// VANTOR_ERROR, with handle 0, when the file names no module or `names` or
// `procs` is missing.
VantorResult LoadPlugIn(PlugInFindData* search, uint16_t count, const char* const* names, FARPROC* procs);

// Unloads the plug-in of a table handle; VANTOR_ERROR when the handle holds
// none.
VantorResult FreePlugIn(uint32_t handle);

}  // namespace vantor
