// Paths as the wide calls take them: a path the narrow calls could reach is
// passed as given (the system resolves it as it would the narrow one), a
// longer one in its full "\\?\" form, so that a path of any length works.
#pragma once

#include <string>

namespace vantor {

// The path in the ANSI code page made wide; empty when it cannot be converted.
std::wstring WidePath(const char* path);

// True when `path` is too long for the narrow calls.
bool NeedsWidePath(const char* path);

}  // namespace vantor
