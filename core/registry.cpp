// The registry: the ANSI system calls, with their results folded into
// VANTOR_OK and VANTOR_ERROR for callers (the system's error code is not
// passed on).
#include "core/registry.h"

#include "core/scoped_handle.h"

namespace vantor {

LONG QueryRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* typeOut, BYTE* data,
                        DWORD* sizeInOut) {
  // What a failed open leaves in its out value is not the system's promise:
  // only a key that did open is owned and closed.
  HKEY opened = nullptr;
  const LONG open = ::RegOpenKeyExA(root, subKey, 0, KEY_READ, &opened);
  if (open != ERROR_SUCCESS) return open;
  ScopedRegKey key(opened);
  return ::RegQueryValueExA(key.Get(), valueName, nullptr, typeOut, data, sizeInOut);
}

namespace {

VantorResult Fold(LONG systemResult) { return systemResult == ERROR_SUCCESS ? VANTOR_OK : VANTOR_ERROR; }

}  // namespace

VantorResult OpenRegistryKey(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* keyOut) {
  return Fold(::RegOpenKeyExA(key, subKey, options, access, keyOut));
}

VantorResult QueryRegistryKeyValue(HKEY key, const char* valueName, DWORD* reserved, DWORD* typeOut,
                                   BYTE* data, DWORD* sizeInOut) {
  return Fold(::RegQueryValueExA(key, valueName, reserved, typeOut, data, sizeInOut));
}

// The caller's key, closed as the system closes it (a null key fails there).
VantorResult CloseRegistryKey(HKEY key) { return Fold(RegKeyTraits::Close(key)); }

VantorResult GetRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* typeOut,
                              BYTE* data, DWORD* sizeInOut) {
  return Fold(QueryRegistryValue(root, subKey, valueName, typeOut, data, sizeInOut));
}

}  // namespace vantor
