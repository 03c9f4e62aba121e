// The engine's reads made in one pass over the file: the file is opened
// once, read in bulk, cut into the pieces the line reader would give, and
// every piece is put to each query by the reader's rules (every section of
// the name is searched, the last matching key wins, lists are built in file
// order). IniReadQueries (ini_engine.h) answers several queries so; the
// engine's own reads are single queries.
#pragma once

#include <stdint.h>

namespace vantor {

// IniReadString and IniReadInt made in one pass each.
int32_t ScanReadString(const char* section, const char* key, const char* defaultValue, char* out,
                       uint32_t size, const char* path);
int32_t ScanReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

}  // namespace vantor
