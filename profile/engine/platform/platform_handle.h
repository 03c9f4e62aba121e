// A file or lock handle of the platform as the portable headers can hold it:
// a HANDLE on Windows, a descriptor elsewhere, -1 for none; closed by its
// owner (core/scoped_resource.h) the platform's way.
#pragma once

#include <stdint.h>

#include "core/scoped_resource.h"

namespace vantor {

struct PlatformHandleTraits {
  using Value = intptr_t;
  static Value Invalid() { return -1; }
  static bool IsValid(Value handle) { return handle != -1; }
  static void Close(Value handle);  // in file_system_win32.cpp or file_system_posix.cpp
};

using ScopedPlatformHandle = ScopedResource<PlatformHandleTraits>;

}  // namespace vantor
