/*
 * Cuts directories out of paths as views into the caller's text, so a result is valid only while
 * that text lives.
 */
#include "plugin/plugin_path.h"

#include <string.h>

namespace vantor {

std::string_view ModuleDirectory(std::string_view modulePath) {
  for (size_t i = modulePath.size(); i-- > 1;) {
    if (modulePath[i] == kPlugInPathSeparator) return modulePath.substr(0, i);
  }
  return modulePath;
}

bool SearchPathDirectory(std::string_view searchPath, std::string_view* directory) {
  const size_t separator = searchPath.rfind(kPlugInPathSeparator);
  // A lone leading backslash still counts here: "\a" gives true and an empty directory.
  if (separator == std::string_view::npos) return false;
  *directory = searchPath.substr(0, separator);
  return true;
}

}  // namespace vantor
