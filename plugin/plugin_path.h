// Paths of the plug-in search. Every path lives in a fixed buffer of 260
// characters, so each one is composed with a bound (core/bounded_text.h) and
// refused whole when it does not fit.
#pragma once

#include <stddef.h>

#include "core/bounded_text.h"
#include "exports/vantor.h"

namespace vantor {

// Characters of a search path buffer, terminator included.
constexpr size_t kPlugInPathCapacity = VANTOR_PLUGIN_PATH_LENGTH;

}  // namespace vantor
