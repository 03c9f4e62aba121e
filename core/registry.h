// The registry as the library reads it (one value under a key, opened, read
// and closed in one call), and as callers use it through the exports.
#pragma once

#include <windows.h>

#include "exports/vantor.h"

namespace vantor {

// Opens `subKey` under `root` for reading, reads `valueName` as
// RegQueryValueExA does and closes the key again; the system's result (of
// the open when it failed, else of the read).
LONG QueryRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* typeOut, BYTE* data,
                        DWORD* sizeInOut);

// The ANSI calls for callers, their results folded into VANTOR_OK and
// VANTOR_ERROR. `keyOut` is non-null.
VantorResult OpenRegistryKey(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* keyOut);
VantorResult QueryRegistryKeyValue(HKEY key, const char* valueName, DWORD* reserved, DWORD* typeOut,
                                   BYTE* data, DWORD* sizeInOut);
// The caller's key, closed as the system closes it (a null key fails there).
VantorResult CloseRegistryKey(HKEY key);
// QueryRegistryValue, folded.
VantorResult GetRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* typeOut,
                              BYTE* data, DWORD* sizeInOut);

}  // namespace vantor
