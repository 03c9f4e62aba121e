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

// ---- The readers' steps, for a caller that makes their engine reads itself
// (the one-pass format dispatch) ----------------------------------------------

// The engine's not-found sentinel, passed plain, never encoded.
inline constexpr char kScrambledNotFound[] = "NONE";

// Below this many bytes a list can be cut so that it reads like the cut
// sentinel; from it on, a sentinel that came back is always exactly "NONE"
// with a count of at most its length.
constexpr uint32_t kUnambiguousSize = sizeof kScrambledNotFound - 1 + 3;

// Buffers the translations take whole; no allocation of more could succeed
// in a 32-bit process anyway.
constexpr uint32_t kLargestBuffer = 0x7FFFFFFFu;

// A name encoded into a zero-filled buffer of the readers' fixed size.
struct EncodedName {
  char text[kScrambleNameCapacity] = {};
};

// False when the name does not fit: a cut name could match another key.
bool EncodeName(const ScrambleTable& table, const char* name, EncodedName& encoded);

// The variant's marker section, key and value, encoded.
struct EncodedMarker {
  EncodedName section, key, value;
};
EncodedMarker EncodeMarker(const ScrambleVariant& variant);

// The default into `out` (`size` at least 1) as the engine puts it there;
// its length.
int32_t CopyDefault(const char* defaultValue, char* out, uint32_t size);

// Whether `found`, from an engine read into `size` bytes with the sentinel as
// default that gave `count`, is the sentinel come back. In a buffer of fewer
// than kUnambiguousSize bytes a cut sentinel can look like a found text; then
// *needsWholeRead is set, and a read into kScrambleNameCapacity bytes decides
// by WholeSentinelCameBack.
bool SentinelLooksBack(const char* found, int32_t count, uint32_t size, bool* needsWholeRead);
bool WholeSentinelCameBack(const char* whole, int32_t wholeCount);

// ScrambledReadInt from what the engine's read of the encoded names into
// kScrambleNameCapacity bytes left in `stored`.
int32_t FinishScrambledInt(const ScrambleVariant& variant, const char* stored, int32_t defaultValue);

// ScrambledReadString from what the engine's read into `size` bytes left in
// `found` and the count it gave.
int32_t FinishScrambledString(const ScrambleVariant& variant, const char* found, int32_t count, bool sentinelCameBack,
                              const char* defaultValue, char* out, uint32_t size);

}  // namespace vantor
