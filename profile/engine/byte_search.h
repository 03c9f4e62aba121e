// Searches over raw bytes that the bulk reads make: one byte, and the skip of
// whole lines that hold no byte of interest. Both use 16-byte vector compares
// where the processor has them and give the same answers without.
#pragma once

#include <stddef.h>

namespace vantor {

// The first `c` in [begin, end), or `end`.
const char* FindByte(const char* begin, const char* end, char c);

// The first byte in [begin, end) that is `a` or `b`, or `end`.
const char* FindEitherByte(const char* begin, const char* end, char a, char b);

// The last `c` in [begin, end), or null; searched backwards, for the short
// distances to the start of a line.
const char* FindLastByte(const char* begin, const char* end, char c);

// From `begin`, the start of each line in turn, skips every line that ends
// with a line feed within `maxLength` bytes (line feed included) and holds no
// `mark`. Gives the start of the first line that holds `mark` or is longer,
// or of the line that `end` cuts.
const char* SkipShortLinesWithout(const char* begin, const char* end, char mark, size_t maxLength);

// The byte-by-byte forms, which the vector forms must match.
namespace scalar {
const char* FindByte(const char* begin, const char* end, char c);
const char* FindEitherByte(const char* begin, const char* end, char a, char b);
const char* SkipShortLinesWithout(const char* begin, const char* end, char mark, size_t maxLength);
}  // namespace scalar

// True when the vector forms are in use.
bool VectorSearchAvailable();

}  // namespace vantor
