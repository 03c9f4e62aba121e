// One number per file for the names of the writer lock and the reader gate:
// a hash of the full path, case-folded, so that every spelling of a path
// that the system resolves to one file (relative or full, any case) meets.
#pragma once

#include <stdint.h>

namespace vantor {

// Allocates nothing: readers build no heap objects.
uint64_t PathKey(const char* path);

}  // namespace vantor
