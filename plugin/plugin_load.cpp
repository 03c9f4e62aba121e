// Loading a plug-in found by a search, and unloading it by its handle.
#include <windows.h>

#include "core/scoped_handle.h"
#include "core/trace.h"
#include "exports/vantor.h"
#include "plugin/plugin_path.h"
#include "plugin/plugin_table.h"

extern "C" {

VantorResult VANTOR_API VantorLoadPlugIn(PlugInFindData* search, uint16_t count, const char* const* names,
                                         FARPROC* procs) noexcept {
  if (search == nullptr) return VANTOR_ERROR;
  search->handle = vantor::kPlugInHandleNone;
  // Refused before anything is loaded: there would be nowhere to put the functions.
  if (count != 0 && (names == nullptr || procs == nullptr)) return VANTOR_ERROR;
  // An empty path names no file, and one without its terminator is no path.
  const std::string_view path = vantor::BoundedText(search->filePath, sizeof search->filePath);
  if (path.empty() || path.size() == sizeof search->filePath) return VANTOR_ERROR;
  HMODULE module = ::LoadLibraryA(search->filePath);
  if (module == nullptr) {
    vantor::TraceError(::GetLastError(), "VantorLoadPlugIn: the system did not load \"%s\"",
                       search->filePath);
    return VANTOR_ERROR;
  }
  // With the table full the module stays loaded outside it (handle 0).
  search->handle = vantor::ClaimPlugInSlot(module);
  for (uint16_t i = 0; i < count; ++i) procs[i] = ::GetProcAddress(module, names[i]);
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorFreePlugIn(uint32_t handle) noexcept {
  const vantor::ScopedModule module(vantor::ReleasePlugInSlot(handle));  // freed on return
  return module.IsValid() ? VANTOR_OK : VANTOR_ERROR;
}

}  // extern "C"
