// The profile functions behind the exports: reads of the library's own
// profile and of callers' files, through the reader that fits the file's
// format, numbered names, writes, and blocks of bytes. Results are those the
// exports document; what the engine throws (a string that could not
// allocate) is left to the export guard. A writer's `exportName` names the
// export in the trace of a write that gives 0.
#pragma once

#include <stdint.h>

namespace vantor {

// ---- The library's own profile (ProfilePath) --------------------------------

int32_t ReadOwnInt(const char* section, const char* key, int32_t defaultValue);
int32_t ReadOwnString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size);
// In the section sectionBase followed by the number ("%s%02d"); a composed
// name that does not fit gives the default.
int32_t ReadOwnNumberedSectionInt(const char* sectionBase, int32_t number, const char* key,
                                  int32_t defaultValue);
int32_t ReadOwnNumberedSectionString(const char* sectionBase, int32_t number, const char* key,
                                     const char* defaultValue, char* out, uint32_t size);
int32_t WriteOwnInt(const char* section, const char* key, int32_t value, const char* exportName);
int32_t WriteOwnString(const char* section, const char* key, const char* value, const char* exportName);

// ---- Caller-named files -------------------------------------------------------

int32_t ReadPrivateInt(const char* section, const char* key, int32_t defaultValue, const char* path);
int32_t ReadPrivateString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size, const char* path);
// Under the key keyBase followed by the number ("%s%02d").
int32_t ReadPrivateNumberedKeyInt(const char* section, const char* keyBase, int32_t number,
                                  int32_t defaultValue, const char* path);
int32_t ReadPrivateNumberedKeyString(const char* section, const char* keyBase, int32_t number,
                                     const char* defaultValue, char* out, uint32_t size, const char* path);
// Refused (0) for an empty section, key or path; a read-only file loses the
// attribute for good.
int32_t WritePrivateString(const char* section, const char* key, const char* value, const char* path,
                           const char* exportName);
int32_t WritePrivateInt(const char* section, const char* key, int32_t value, const char* path,
                        const char* exportName);
// Blocks of bytes, in the system's block form; a device is refused.
int32_t ReadPrivateBlock(const char* section, const char* key, void* data, uint32_t dataSize,
                         const char* path);
int32_t WritePrivateBlock(const char* section, const char* key, const void* data, uint32_t dataSize,
                          const char* path, const char* exportName);

}  // namespace vantor
