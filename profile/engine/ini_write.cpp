// The engine's write of ini_engine.h: the write itself, then the read cache
// told of it, here above both so that neither side includes the other.
#include "profile/engine/ini_engine.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/read/read_cache.h"
#include "profile/engine/write/ini_writer.h"

namespace vantor {

int IniWriteString(const char* section, const char* key, const char* value, const char* path,
                   ReadOnlyFile readOnly) {
  const int written = WriteProfileString(section, key, value, path, readOnly);
  // Also after a failed save, which may have changed the file in place; the
  // write's last error is the caller's answer and outlives the forgetting.
  if (path != nullptr) {
    const uint32_t error = LastSystemError();
    ForgetCachedCopy(path);
    SetLastSystemError(error);
  }
  return written;
}

}  // namespace vantor
