// The readers of the scrambled profile formats: they encode the names they
// look for, read through the plain engine and decode what they find.
#pragma once

#include <stdint.h>

#include "profile/scramble.h"

namespace vantor {

// Names and integer values are handled in buffers of this many bytes, so the
// readers take names of at most kScrambleNameCapacity - 1 characters.
constexpr uint32_t kScrambleNameCapacity = 256;

// 1 when the file carries the variant's encoded "SSDATA"/"VERSION" marker
// with the variant's own marker value, else 0.
int HasVersionMarker(const ScrambleVariant& variant, const char* path);

// The decimal value of the key, 0 for a present but empty or non-numeric
// value, `defaultValue` when the key is missing (or a name is null or longer
// than kScrambleNameCapacity - 1 characters).
int32_t ScrambledReadInt(const ScrambleVariant& variant, const char* section, const char* key,
                         int32_t defaultValue, const char* path);

// As IniReadString, with names encoded and the result decoded. A null key
// lists the section's keys and a null section lists the section names, both
// decoded. A missing value gives the default and its length.
int32_t ScrambledReadString(const ScrambleVariant& variant, const char* section, const char* key,
                            const char* defaultValue, char* out, uint32_t size, const char* path);

}  // namespace vantor
