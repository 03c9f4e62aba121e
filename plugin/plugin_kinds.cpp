/*
 * Finds a plug-in kind's extension by scanning the shared table in order, and stops the build if a
 * row's extension would overflow the buffer a search keeps it in.
 */
#include "plugin/plugin_kinds.h"

#include <string_view>

namespace vantor {

namespace {

constexpr bool ExtensionsFitTheirBuffer() {
  for (const PlugInKind& row : PlugInKinds) {
    if (std::string_view(row.extension).size() > kPlugInExtensionMaxLength) return false;
  }
  return true;
}
static_assert(ExtensionsFitTheirBuffer(), "a plug-in extension has at most three characters");

}  // namespace

const char* PlugInExtension(uint32_t kind) {
  for (const PlugInKind& row : PlugInKinds) {
    if (row.kind == kind) return row.extension;
  }
  return nullptr;
}

}  // namespace vantor
