// The library's own module handle, stored by the entry point at process attach,
// and the directory of a module's file.
#pragma once

#include <windows.h>

#include <stddef.h>

namespace vantor {

extern HINSTANCE ModuleHandle;

// The directory of the module's file into `out` (`capacity` characters with
// the terminator), without its trailing backslash ("C:\suite" for
// "C:\suite\Vantor.dll"). False when the path is not had whole (a cut path
// would name another folder) or has no backslash; `out` then holds no
// directory.
bool ModuleDirectory(HMODULE module, char* out, size_t capacity);

}  // namespace vantor
