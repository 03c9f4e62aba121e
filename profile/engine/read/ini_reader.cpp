// The engine's two reads of ini_engine.h, each one pass over the file (see
// ini_scan.h); in a file of their own, so that a test program can link the
// reads' line-by-line definition in their place.
#include "profile/engine/ini_engine.h"
#include "profile/engine/read/ini_scan.h"

namespace vantor {

int32_t IniReadString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size, const char* path) {
  return ScanReadString(section, key, defaultValue, out, size, path);
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  return ScanReadInt(section, key, defaultValue, path);
}

}  // namespace vantor
