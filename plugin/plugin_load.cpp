// Loading a plug-in found by a search, and unloading it by its handle.
#include "plugin/plugin_load.h"

#include "core/scoped_handle.h"
#include "core/trace.h"
#include "plugin/plugin_path.h"
#include "plugin/plugin_table.h"

namespace vantor {

VantorResult LoadPlugIn(PlugInFindData* search, uint16_t count, const char* const* names, FARPROC* procs) {
  search->handle = kPlugInHandleNone;
  // Refused before anything is loaded: there would be nowhere to put the functions.
  if (count != 0 && (names == nullptr || procs == nullptr)) return VANTOR_ERROR;
  // An empty path names no file, and one without its terminator is no path.
  const std::string_view path = BoundedText(search->filePath, sizeof search->filePath);
  if (path.empty() || path.size() == sizeof search->filePath) return VANTOR_ERROR;
  HMODULE module = ::LoadLibraryA(search->filePath);
  if (module == nullptr) {
    TraceError(::GetLastError(), "VantorLoadPlugIn: the system did not load \"%s\"", search->filePath);
    return VANTOR_ERROR;
  }
  // With the table full the module stays loaded outside it (handle 0).
  search->handle = ClaimPlugInSlot(module);
  for (uint16_t i = 0; i < count; ++i) procs[i] = ::GetProcAddress(module, names[i]);
  return VANTOR_OK;
}

VantorResult FreePlugIn(uint32_t handle) {
  const ScopedModule module(ReleasePlugInSlot(handle));  // freed on return
  return module.IsValid() ? VANTOR_OK : VANTOR_ERROR;
}

}  // namespace vantor
