// The exports of the plug-in family: each checks its arguments and calls the
// C++ function that does the work under the export guard.
#include <windows.h>

#include "core/export_guard.h"
#include "exports/vantor.h"
#include "plugin/plugin_load.h"
#include "plugin/plugin_search.h"

using vantor::GuardExport;

extern "C" {

VantorResult VANTOR_API VantorFindPlugInEx(PlugInFindData* search, const char* directory) noexcept {
  if (search == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&] { return vantor::FindPlugIn(search, directory); });
}

VantorResult VANTOR_API VantorFindPlugIn(PlugInFindData* search) noexcept {
  return VantorFindPlugInEx(search, nullptr);
}

int32_t VANTOR_API VantorFindPlugInClose(PlugInFindData* search) noexcept {
  if (search == nullptr) return vantor::kSearchNotClosed;
  return GuardExport(vantor::kSearchNotClosed, [&] { return vantor::ClosePlugInSearch(search); });
}

VantorResult VANTOR_API VantorLoadPlugIn(PlugInFindData* search, uint16_t count, const char* const* names,
                                         FARPROC* procs) noexcept {
  if (search == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR, [&] { return vantor::LoadPlugIn(search, count, names, procs); });
}

VantorResult VANTOR_API VantorFreePlugIn(uint32_t handle) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::FreePlugIn(handle); });
}

}  // extern "C"
