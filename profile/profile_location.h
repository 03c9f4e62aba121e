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
// been located. Written only by LocateProfile.
extern char ProfilePath[kProfilePathCapacity];

// Sets ProfilePath to the first readable profile file beside `module` or in
// the registered directory; when neither holds one, to the file beside
// `module` (or beside the library), so that the first write creates it there.
void LocateProfile(HMODULE module);

// The path of a caller's file `fileName` by the same rule into `pathOut`
// (non-null, `capacity` at least 1): the registered directory's file when
// only that one is readable and it fits, else the library directory's (which
// may not exist yet); empty when no candidate fits or `fileName` is null.
void LocatePrivateProfile(const char* fileName, char* pathOut, size_t capacity);

}  // namespace vantor
