// The steps of the scrambled profile formats' readers: the names they look
// for, encoded, and what they give from the text the engine found under
// them, decoded. The reads themselves are made by the format dispatch
// (profile_reader.h), in the one pass it makes over the file.
#pragma once

#include <stdint.h>

#include "profile/scramble.h"

namespace vantor {

// Names and integer values are handled in buffers of this many bytes, so the
// readers take names of at most kScrambleNameCapacity - 1 characters.
constexpr uint32_t kScrambleNameCapacity = 256;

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

// The integer reader's value: decimal only, from what the engine's read of
// the encoded names into kScrambleNameCapacity bytes left in `stored` (the
// sentinel: `defaultValue`).
int32_t FinishScrambledInt(const ScrambleVariant& variant, const char* stored, int32_t defaultValue);

// What the engine's read of the encoded names (or list) found, read into
// `size` bytes holding the sentinel: the text `found` and the count. Below
// kUnambiguousSize bytes a cut sentinel can look like a found text; then the
// same read into kScrambleNameCapacity bytes decides (`whole`, `wholeCount`).
struct ScrambledFind {
  const char* found = nullptr;
  int32_t count = 0;
  const char* whole = nullptr;
  int32_t wholeCount = 0;
};

// The string reader's result: the found text or list decoded into `out`
// with the engine's count, or, when the sentinel came back, the default and
// its length. `found` may be `out` itself.
int32_t FinishScrambledString(const ScrambleVariant& variant, const ScrambledFind& find,
                              const char* defaultValue, char* out, uint32_t size);

}  // namespace vantor
