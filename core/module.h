// The library's own module handle, stored by the entry point at process attach.
#pragma once

#include <windows.h>

namespace vantor {

extern HINSTANCE ModuleHandle;

}  // namespace vantor
