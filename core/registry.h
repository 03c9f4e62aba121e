// The registry as the library reads it: one value under a key, opened, read
// and closed in one call.
#pragma once

#include <windows.h>

namespace vantor {

// Opens `subKey` under `root` for reading, reads `valueName` as
// RegQueryValueExA does and closes the key again; the system's result (of
// the open when it failed, else of the read).
LONG QueryRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* typeOut, BYTE* data,
                        DWORD* sizeInOut);

}  // namespace vantor
