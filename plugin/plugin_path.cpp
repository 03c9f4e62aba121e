#include "plugin/plugin_path.h"

#include <string.h>

namespace vantor {

std::string_view BoundedText(const char* buffer, size_t capacity) {
  const void* terminator = memchr(buffer, '\0', capacity);
  const size_t length =
      terminator == nullptr ? capacity : static_cast<size_t>(static_cast<const char*>(terminator) - buffer);
  return std::string_view(buffer, length);
}

bool ComposePath(char* out, size_t capacity, std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (length >= capacity) return false;  // the terminator needs one more
  char* next = out;
  for (std::string_view part : parts) {
    if (part.empty()) continue;  // an empty view may have no data at all
    memcpy(next, part.data(), part.size());
    next += part.size();
  }
  *next = '\0';
  return true;
}

std::string_view ModuleDirectory(std::string_view modulePath) {
  for (size_t i = modulePath.size(); i-- > 1;) {
    if (modulePath[i] == PLUGIN_PATH_SEPARATOR) return modulePath.substr(0, i);
  }
  return modulePath;
}

bool SearchPathDirectory(std::string_view searchPath, std::string_view* directory) {
  const size_t separator = searchPath.rfind(PLUGIN_PATH_SEPARATOR);
  if (separator == std::string_view::npos) return false;
  *directory = searchPath.substr(0, separator);
  return true;
}

}  // namespace vantor
