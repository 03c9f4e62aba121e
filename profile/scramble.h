// The two scrambled profile formats. Every section name, key and value of such
// a file is stored through a byte substitution that leaves the INI syntax
// characters and white space alone, so the file stays readable by the engine;
// the readers encode the names they look for and decode what they find.
#pragma once

#include <stdint.h>

#include <array>

namespace vantor {

// Indexed by a byte's unsigned value.
using ScrambleTable = std::array<uint8_t, 256>;

struct ScrambleVariant {
  const char* marker;          // the version marker value the file carries
  ScrambleTable encodeTable;   // plain byte to stored byte
  ScrambleTable decodeTable;   // stored byte to plain byte, the exact inverse
};

extern const ScrambleVariant kScrambleVariant0200;
extern const ScrambleVariant kScrambleVariant0300;

// Names and integer values are handled in buffers of this many bytes, so the
// readers take names of at most kScrambleNameCapacity - 1 characters.
constexpr uint32_t kScrambleNameCapacity = 256;

// Zero-fills the first n bytes of destination (not when it is source, so that
// the text may be translated in place), then translates source up to its
// terminator or n bytes, whichever comes first. No terminator is written
// after n translated bytes.
char* EncodeText(const ScrambleTable& table, char* destination, const char* source, int32_t n);
char* DecodeText(const ScrambleTable& table, char* destination, const char* source, int32_t n);

// Translates all n bytes, terminators included, so a whole list of names is
// decoded at once.
char* DecodeBlock(const ScrambleTable& table, char* destination, const char* source, int32_t n);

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
