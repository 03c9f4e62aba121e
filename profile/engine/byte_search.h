// Searches over the raw bytes that the bulk reads make. The forward searches
// use vector compares where the processor has them and give the same answers
// without.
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

// The byte-by-byte forms, which the vector forms must match.
namespace scalar {
const char* FindByte(const char* begin, const char* end, char c);
const char* FindEitherByte(const char* begin, const char* end, char a, char b);
}  // namespace scalar

// The 16-byte forms, which 32-byte ones replace where the processor has
// them; the byte-by-byte forms where it has neither.
namespace narrow {
const char* FindByte(const char* begin, const char* end, char c);
const char* FindEitherByte(const char* begin, const char* end, char a, char b);
}  // namespace narrow

}  // namespace vantor
