// Where the library's profile file lies. The search rule, shared with callers'
// own files: the module's directory first, then the directory registered
// under HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

#include <stddef.h>

namespace vantor {

constexpr size_t kProfilePathCapacity = MAX_PATH;  // terminator included
constexpr char kProfileFileName[] = "zebqrv.dat";

// The path that the functions for the library's own profile pass to the
// engine: the bare file name (the current directory) until the profile has
// been located. Written only by VantorInitializeProfile.
extern char ProfilePath[kProfilePathCapacity];

}  // namespace vantor
