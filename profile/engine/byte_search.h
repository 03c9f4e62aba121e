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

// The search for the lines that may be section headers: a line's first '['
// (a later one opens nothing), tested by a probe on what follows it. With
// no names every line's first '[' passes; otherwise only one whose next
// byte is a blank, or that lies closer than `reach` to the window's end, or
// whose byte at bracket + offset is the first or second byte of one name.
constexpr size_t kMostProbedNames = 8;
struct BracketProbe {
  struct Name {
    size_t offset;
    char first;
    char second;
  };
  Name names[kMostProbedNames] = {};
  size_t count = 0;
  size_t reach = 0;  // the largest offset

  // False when the probe is full: it can then no longer tell lines apart.
  bool Add(size_t offset, char first, char second) {
    for (size_t i = 0; i < count; ++i) {
      if (names[i].offset == offset && names[i].first == first && names[i].second == second) return true;
    }
    if (count == kMostProbedNames) return false;
    names[count++] = Name{offset, first, second};
    reach = offset > reach ? offset : reach;
    return true;
  }
};

struct LineBracketSearch {
  BracketProbe probe;
  bool stops = false;  // stopByte ends the search wherever it lies
  char stopByte = 0;
};

// The first '[' in [begin, end) that is the first '[' of its line and passes
// the probe; or the first stop byte before it; or `end`. `*opened`: on
// entry, whether the line `begin` lies on had its first '[' before `begin`
// (false: `begin` starts a line); on reaching `end`, whether the line the
// window ends on has had its first '['.
const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened);

// The byte-by-byte forms, which the vector forms must match.
namespace scalar {
const char* FindByte(const char* begin, const char* end, char c);
const char* FindEitherByte(const char* begin, const char* end, char a, char b);
const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened);
}  // namespace scalar

// The 16-byte forms, which 32-byte ones replace where the processor has
// them; the byte-by-byte forms where it has neither.
namespace narrow {
const char* FindByte(const char* begin, const char* end, char c);
const char* FindEitherByte(const char* begin, const char* end, char a, char b);
const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened);
}  // namespace narrow

}  // namespace vantor
