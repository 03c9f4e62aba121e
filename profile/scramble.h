// The two scrambled profile formats and their byte substitutions. Every
// section name, key and value of such a file is stored through a substitution
// that leaves the INI syntax characters and white space alone, so the file
// stays an INI file for the engine (see scrambled_reader.h for the readers).
#pragma once

#include <stdint.h>

#include <array>

namespace vantor {

// Indexed by a byte's unsigned value.
using ScrambleTable = std::array<uint8_t, 256>;

struct ScrambleVariant {
  const char* marker;         // the version marker value the file carries
  ScrambleTable encodeTable;  // plain byte to stored byte
  ScrambleTable decodeTable;  // stored byte to plain byte, the exact inverse
};

extern const ScrambleVariant kScrambleVariant0200;
extern const ScrambleVariant kScrambleVariant0300;

// Zero-fills the first n bytes of destination (not when it is source, so that
// the text may be translated in place), then translates source up to its
// terminator or n bytes, whichever comes first. No terminator is written
// after n translated bytes.
char* EncodeText(const ScrambleTable& table, char* destination, const char* source, int32_t n);
char* DecodeText(const ScrambleTable& table, char* destination, const char* source, int32_t n);

// Translates all n bytes, terminators included, so a whole list of names is
// decoded at once.
char* DecodeBlock(const ScrambleTable& table, char* destination, const char* source, int32_t n);

}  // namespace vantor
