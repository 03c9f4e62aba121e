// The profile readers' format dispatch as given, for the tests to compare the
// one-pass dispatch with: the "0x0300" marker test, the "0x0200" marker test,
// then the read, each a full read of the engine (IniReadString of the program,
// the engine's own or the line-by-line definition), with the scrambled
// formats' steps applied to what each read found.
#pragma once

#include <stdint.h>

#include "profile/scramble.h"

namespace vantor::test {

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

// The first variant whose marker the file carries, in the order tested, or
// null.
const ScrambleVariant* GivenFormatOf(const char* path);

// ScrambledReadInt of that variant, else IniReadInt.
int32_t GivenReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// ScrambledReadString of that variant, else IniReadString.
int32_t GivenReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        uint32_t size, const char* path);

}  // namespace vantor::test
