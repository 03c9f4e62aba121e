// The profile file engine: one value or one list per call, read from or
// written to an INI-format text file, with no cache.
#pragma once

#include <stdint.h>

namespace vantor {

// Characters placed in `out` (see the reader for the list modes); `out` and
// `size` as the caller's buffer. A null section lists the section names, a
// null key lists the keys of the section.
int32_t IniReadString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size, const char* path);

// The value read, or `defaultValue` when the key is missing, empty or "NONE".
int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// 1 when the file was rewritten with the change, 0 when not. A null value
// removes the key, a null key removes the section.
int IniWriteString(const char* section, const char* key, const char* value, const char* path);

}  // namespace vantor
