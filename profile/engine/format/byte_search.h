// Searches over the raw bytes that the bulk reads make. The forward searches
// use vector compares where the processor has them and give the same answers
// without.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string_view>

namespace vantor {

// The first `c` in [begin, end), or `end`.
const char* FindByte(const char* begin, const char* end, char c);

// The first byte in [begin, end) that is `a` or `b`, or `end`.
const char* FindEitherByte(const char* begin, const char* end, char a, char b);

// FindByte for a short range: bytes up to `readable` (at or past `end`)
// may be read, so that the range is looked at in whole vector blocks.
const char* FindByteIn(const char* begin, const char* end, const char* readable, char c);

// The first byte in [begin, end) that the line rules look for (';', '[',
// ']', '=' or NUL), or `end`. Bytes up to `readable` (at or past `end`) may
// be read, so that a short line is looked at in whole vector blocks.
const char* FindRuleByte(const char* begin, const char* end, const char* readable);

// The line rules' bytes and the CRs of a short text, found in one pass: bit
// i of `rules` stands for a ';', '[', ']', '=' or NUL at begin[i], bit i of
// `returns` for a CR there.
constexpr size_t kMostMarkedBytes = 64;
struct ByteMarks {
  uint64_t rules = 0;
  uint64_t returns = 0;
};
// [begin, end) holds at most kMostMarkedBytes bytes; bytes up to `readable`
// (at or past `end`) may be read.
ByteMarks MarkRuleBytes(const char* begin, const char* end, const char* readable);

// The line feeds, the line rules' bytes and the CRs of the 64 bytes at `p`,
// one bit per byte: for a pass that settles many short lines at once.
constexpr size_t kChunkBytes = 64;
struct ChunkMarks {
  uint64_t feeds = 0;
  uint64_t rules = 0;
  uint64_t returns = 0;
};
ChunkMarks MarkChunk(const char* p);

// The last `c` in [begin, end), or null; searched backwards, for the short
// distances to the start of a line.
const char* FindLastByte(const char* begin, const char* end, char c);

// The search for the lines that may be section headers: a line's first '['
// (a later one opens nothing), tested by a probe on what follows it. With
// no names every line's first '[' passes; otherwise only one whose next
// byte is a blank, or that lies closer than `reach` to the window's end, or
// that ends one of the names right after it: its last two bytes (a name of
// one byte, the '[' and that byte) equal up to the case bit, which the line
// rules' folding of a to z never changes more than.
constexpr size_t kMostProbedNames = 8;
struct BracketProbe {
  static constexpr uint16_t kCaseBits = 0x2020;

  struct Name {
    size_t offset;  // of the name's last byte from the '['
    uint16_t tail;  // the two bytes that end at it, with kCaseBits set
  };
  Name names[kMostProbedNames] = {};
  size_t count = 0;
  size_t reach = 0;  // the largest offset

  // The trimmed, non-empty name of a header the search must give. False
  // when the probe is full: it can then no longer tell lines apart.
  bool Add(std::string_view name) {
    const char bytes[2] = {name.size() >= 2 ? name[name.size() - 2] : '[', name.back()};
    const Name added{name.size(), static_cast<uint16_t>(TailOf(bytes) | kCaseBits)};
    for (size_t i = 0; i < count; ++i) {
      if (names[i].offset == added.offset && names[i].tail == added.tail) return true;
    }
    if (count == kMostProbedNames) return false;
    // Kept in the order of their offsets, so that names of one length share
    // one look at the line.
    size_t at = count++;
    for (; at > 0 && names[at - 1].offset > added.offset; --at) names[at] = names[at - 1];
    names[at] = added;
    reach = added.offset > reach ? added.offset : reach;
    return true;
  }

  // The two bytes at `p` as one number.
  static uint16_t TailOf(const char* p) {
    uint16_t tail;
    memcpy(&tail, p, sizeof tail);
    return tail;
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
const char* FindRuleByte(const char* begin, const char* end);
ByteMarks MarkRuleBytes(const char* begin, const char* end);
ChunkMarks MarkChunk(const char* p);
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
