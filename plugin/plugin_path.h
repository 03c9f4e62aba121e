// Paths of the plug-in search. Every path lives in a fixed buffer of 260
// characters, so each one is composed with a bound and refused whole when it
// does not fit.
#pragma once

#include <stddef.h>

#include <string_view>

#include "core/bounded_text.h"
#include "exports/vantor.h"

namespace vantor {

// Characters of a search path buffer, terminator included.
constexpr size_t kPlugInPathCapacity = VANTOR_PLUGIN_PATH_LENGTH;
constexpr char kPlugInPathSeparator = '\\';

// The directory of a module's file path: the path cut at its last backslash,
// which is sought from the end down to the second character. A path without
// one is its own directory.
std::string_view ModuleDirectory(std::string_view modulePath);

// The directory of a path that a search wrote: everything before its last
// backslash. False when the path has no backslash.
bool SearchPathDirectory(std::string_view searchPath, std::string_view* directory);

}  // namespace vantor
