/*
 * Searches text for single bytes, for the bytes the line rules look at, and for the first '[' of a
 * line, and turns short windows into 64-bit masks. The scalar forms define the results; the SSE2
 * and AVX2 forms skip through blocks without a hit and mostly leave the last bytes to the scalar
 * code. Two flags set at start-up choose the form for each call. The bracket searches share one
 * walker, which takes hits in ascending order and carries the state of an unfinished line from one
 * window to the next through *opened.
 */
#include "profile/engine/format/byte_search.h"

#include <stdint.h>
#include <string.h>

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
// The vector forms carry their own target attributes, so they compile without raising the
// instruction set of the whole build; whether they run is decided at start-up.
#define VANTOR_HAVE_SSE2_PATH 1
#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace vantor {

// Returns null when the byte is absent, also for an empty range, whereas the forward searches
// return `end`. HasFeed relies on the null.
const char* FindLastByte(const char* begin, const char* end, char c) {
  while (end > begin) {
    if (*--end == c) return end;
  }
  return nullptr;
}

namespace {

// What FindLineBracket keeps while it walks the '[' (and stop) bytes of a
// window in order; every form hands each such byte to Visit.
class BracketWalk {
 public:
  // `opened` says whether the line that `begin` lies on has already had its first '[' in an
  // earlier window. `search` is held by reference and must outlive the walk.
  BracketWalk(const char* begin, const char* end, const LineBracketSearch& search, bool opened)
      : begin_(begin), end_(end), search_(search), opened_(opened) {}

  // True when the search ends at `hit`, a '[' or a stop byte.
  bool Visit(const char* hit) {
    // A stop byte ends the search wherever it stands in a line, with neither the first-bracket
    // test nor the probe.
    if (search_.stops && *hit == search_.stopByte) return true;
    // A '[' is the first of its line when a line feed lies between it and the '[' before it. With
    // none before it in this window, `opened` decides, unless a feed in the window has started a
    // new line. In "[a[b\n[c" with opened false, offsets 0 and 5 are first and offset 2 is not.
    const bool first = previous_ == nullptr ? !opened_ || HasFeed(begin_, hit) : HasFeed(previous_ + 1, hit);
    if (first && Passes(hit)) return true;
    // A first '[' that the probe turned down is remembered too; otherwise a second '[' on the same
    // line would count as the first.
    previous_ = hit;
    return false;
  }

  // The bytes from `p` to the window's end one at a time (what a vector form
  // leaves, or the whole window): the byte the search ends at, or the end
  // with *opened set.
  const char* Rest(const char* p, bool* opened) {
    // Vector forms may start at a `p` past the window's beginning, since the walk already holds
    // what their blocks showed. *opened is written only when the window runs out; a hit leaves the
    // caller's value alone.
    for (; p < end_; ++p) {
      if ((*p == '[' || (search_.stops && *p == search_.stopByte)) && Visit(p)) return p;
    }
    *opened = OpenedAtEnd();
    return end_;
  }

 private:
  // Whether the line the window ends on has had its first '['.
  bool OpenedAtEnd() const {
    // Without a '[' in this window the earlier state holds until a line feed ends that line. An
    // empty window therefore hands `opened` on unchanged.
    if (previous_ == nullptr) return opened_ && !HasFeed(begin_, end_);
    return !HasFeed(previous_ + 1, end_);
  }

  // A line feed in [from, to): searched backwards, since a '[' mostly starts
  // its line.
  static bool HasFeed(const char* from, const char* to) { return FindLastByte(from, to, '\n') != nullptr; }

  // A cheap filter ahead of the real name comparison: false means none of the probed names can
  // stand here, true only that one may. What cannot be judged therefore has to pass.
  bool Passes(const char* bracket) const {
    const BracketProbe& probe = search_.probe;
    // The tails are read at offsets from the bracket, so a '[' too near the window's end passes
    // unprobed. With a reach of 5, a bracket with 5 bytes left, itself included, passes; with 6
    // left it is probed.
    if (probe.count == 0 || static_cast<size_t>(end_ - bracket) <= probe.reach) return true;
    const char next = bracket[1];
    // The tail test looks at fixed distances from the bracket, so it cannot judge a name set off
    // by a blank; such a bracket passes.
    if (next == ' ' || next == '\t' || next == '\n' || next == '\r') return true;
    size_t looked = 0;  // no name has offset 0
    uint16_t tail = 0;
    for (size_t i = 0; i < probe.count; ++i) {
      const BracketProbe::Name& name = probe.names[i];
      // The tail is loaded again only when the offset changes, so neighbouring names with the same
      // offset share one load.
      if (name.offset != looked) {
        looked = name.offset;
        // The case bits are set in the text's tail before comparing, so the stored tails must have
        // them set as well or they would never match.
        tail = static_cast<uint16_t>(BracketProbe::TailOf(bracket + looked - 1) | BracketProbe::kCaseBits);
      }
      if (tail == name.tail) return true;
    }
    return false;
  }

  const char* begin_;
  const char* end_;
  const LineBracketSearch& search_;
  bool opened_;
  const char* previous_ = nullptr;  // the last '[' passed over
};

}  // namespace

namespace scalar {

// The reference form: the walker sees the whole window byte by byte. To go on in the next window,
// pass the *opened this call left when it returned `end`.
const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened) {
  BracketWalk walk(begin, end, search, *opened);
  return walk.Rest(begin, opened);
}

const char* FindByte(const char* begin, const char* end, char c) {
  while (begin < end && *begin != c) ++begin;
  return begin;
}

const char* FindEitherByte(const char* begin, const char* end, char a, char b) {
  while (begin < end && *begin != a && *begin != b) ++begin;
  return begin;
}

// NUL counts as a hit like the four punctuation bytes, so a caller must tell a returned NUL from
// `end` by position.
const char* FindRuleByte(const char* begin, const char* end) {
  for (; begin < end; ++begin) {
    const char c = *begin;
    if (c == ';' || c == '[' || c == ']' || c == '=' || c == '\0') break;
  }
  return begin;
}

// Bit i stands for begin[i], so a window may hold at most 64 bytes; a longer one would shift past
// the word. For "a=b\r" rules is 2 (bit 1) and returns is 8 (bit 3).
ByteMarks MarkRuleBytes(const char* begin, const char* end) {
  ByteMarks marks;
  for (const char* p = begin; p < end; ++p) {
    const uint64_t bit = uint64_t{1} << (p - begin);
    const char c = *p;
    if (c == ';' || c == '[' || c == ']' || c == '=' || c == '\0') marks.rules |= bit;
    if (c == '\r') marks.returns |= bit;
  }
  return marks;
}

// Takes no end: all kChunkBytes bytes at `p` must be readable. Line feeds get a pass of their own,
// as ByteMarks is filled only with rule bytes and carriage returns.
ChunkMarks MarkChunk(const char* p) {
  const ByteMarks marks = MarkRuleBytes(p, p + kChunkBytes);
  ChunkMarks chunk;
  chunk.rules = marks.rules;
  chunk.returns = marks.returns;
  for (size_t i = 0; i < kChunkBytes; ++i) {
    if (p[i] == '\n') chunk.feeds |= uint64_t{1} << i;
  }
  return chunk;
}

}  // namespace scalar

#if defined(VANTOR_HAVE_SSE2_PATH)
namespace {

constexpr size_t kBlock = 16;
// Two blocks give 32 mask bits, which just fill the uint32_t that Mask32 returns.
constexpr size_t kPair = 2 * kBlock;
bool DetectSse2() {
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 base instruction set, so only 32-bit builds need to ask the
  // processor.
  return true;
#else
  constexpr unsigned kCpuidFeatures = 1;
  constexpr unsigned kSse2Bit = 1u << 26;  // EDX of the features leaf
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(kCpuidFeatures, &eax, &ebx, &ecx, &edx) != 0 && (edx & kSse2Bit) != 0;
#endif
}

// The builtin is undefined for 0, so callers test the mask first. The result is the offset of the
// lowest marked byte, hence the earliest in memory.
inline int CountTrailingZeros(uint32_t mask) { return __builtin_ctz(mask); }

// The bytes of a 16-byte block that the line rules look at: ';', '[', ']',
// '=' and NUL. The one vector form of that set; loops inline it, and the
// compiler keeps the five constants out of them.
__attribute__((target("sse2"))) inline __m128i RuleBytes(__m128i block) {
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i open = _mm_set1_epi8('[');
  const __m128i close = _mm_set1_epi8(']');
  const __m128i equals = _mm_set1_epi8('=');
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, semicolon), _mm_cmpeq_epi8(block, open)),
                      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, close), _mm_cmpeq_epi8(block, equals)),
                                   _mm_cmpeq_epi8(block, _mm_setzero_si128())));
}

// The bits of the bytes equal to `wanted` in the 32 bytes at `p`.
__attribute__((target("sse2"))) inline uint32_t Mask32(const char* p, __m128i wanted) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kBlock));
  // The second block's bits go above the first's, so a bit number is an offset from `p`: a match
  // in byte 2 of the high block is bit 18.
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted))) |
         (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << kBlock);
}

// Loads only whole 32-byte pairs that end at or before `end`, so nothing past it is read. Of 70
// bytes, 64 go through the loop and 6 through the scalar search.
__attribute__((target("sse2"))) const char* FindByteSse2(const char* begin, const char* end, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  const char* p = begin;
  for (; end - p >= static_cast<ptrdiff_t>(kPair); p += kPair) {
    const uint32_t mask = Mask32(p, wanted);
    if (mask != 0) return p + CountTrailingZeros(mask);
  }
  return scalar::FindByte(p, end, c);
}

__attribute__((target("sse2"))) const char* FindEitherByteSse2(const char* begin, const char* end, char a,
                                                               char b) {
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  const char* p = begin;
  for (; end - p >= static_cast<ptrdiff_t>(kPair); p += kPair) {
    // Joining both masks before taking the lowest bit gives whichever byte comes first, not `a`
    // before `b`.
    const uint32_t mask = Mask32(p, first) | Mask32(p, second);
    if (mask != 0) return p + CountTrailingZeros(mask);
  }
  return scalar::FindEitherByte(p, end, a, b);
}

// 32-byte compares, where the processor and the system have them: the
// search for the next '[' line is most of a scan of a large file.
__attribute__((target("avx2"))) const char* FindEitherByteAvx2(const char* begin, const char* end, char a,
                                                               char b) {
  constexpr ptrdiff_t kWide = 32;
  const __m256i first = _mm256_set1_epi8(a);
  const __m256i second = _mm256_set1_epi8(b);
  const char* p = begin;
  for (; end - p >= kWide; p += kWide) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, first), _mm256_cmpeq_epi8(block, second))));
    if (mask != 0) return p + CountTrailingZeros(mask);
  }
  return scalar::FindEitherByte(p, end, a, b);
}

// The bytes of a block's mask of '[' and stop bytes, lowest first: the one
// the search ends at, or null.
inline const char* VisitBits(BracketWalk& walk, const char* block, uint32_t mask) {
  // mask & (mask - 1) clears the lowest set bit: 10100 in binary gives offset 2, then 10000 gives
  // offset 4. Visit needs this ascending order, since it looks for a line feed after the previous
  // '['.
  for (; mask != 0; mask &= mask - 1) {
    const char* hit = block + CountTrailingZeros(mask);
    if (walk.Visit(hit)) return hit;
  }
  return nullptr;
}

// One 16-byte block at `p` when that many bytes are left, `p` moved past it:
// the bytes after the wide blocks are most of a short range (a section of a
// kept copy), and one at a time they cost more than the blocks before them.
__attribute__((target("sse2"))) inline const char* VisitTailBlock(BracketWalk& walk, const char*& p,
                                                                  const char* end, __m128i bracket,
                                                                  __m128i stop) {
  // Null means either too few bytes for a block or no hit that ends the search; the caller carries
  // on from `p` in both cases.
  if (end - p < static_cast<ptrdiff_t>(kBlock)) return nullptr;
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const uint32_t mask = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, bracket), _mm_cmpeq_epi8(block, stop))));
  const char* hit = VisitBits(walk, p, mask);
  p += kBlock;
  return hit;
}

// The '[' and stop bytes of each block in turn, lowest first. The search
// runs through whole files, and most blocks hold neither.
__attribute__((target("sse2"))) const char* FindLineBracketSse2(const char* begin, const char* end,
                                                                const LineBracketSearch& search,
                                                                bool* opened) {
  const __m128i bracket = _mm_set1_epi8('[');
  // Without a stop byte the second comparison looks for '[' again, which adds no bits and spares
  // the loop a branch.
  const __m128i stop = _mm_set1_epi8(search.stops ? search.stopByte : '[');
  BracketWalk walk(begin, end, search, *opened);
  const char* p = begin;
  for (; end - p >= static_cast<ptrdiff_t>(kPair); p += kPair) {
    if (const char* hit = VisitBits(walk, p, Mask32(p, bracket) | Mask32(p, stop))) return hit;
  }
  if (const char* hit = VisitTailBlock(walk, p, end, bracket, stop)) return hit;
  // Fewer than 16 bytes are left here. Rest has to run even when none are, because it sets
  // *opened: 60 bytes go as 32, 16 and 12.
  return walk.Rest(p, opened);
}

// The same walk in steps of 64, then 32, then 16, then single bytes: a window of 127 splits into
// 64, 32, 16 and 15. One walker serves all steps, so a line may cross any of their borders.
__attribute__((target("avx2"))) const char* FindLineBracketAvx2(const char* begin, const char* end,
                                                                const LineBracketSearch& search,
                                                                bool* opened) {
  constexpr ptrdiff_t kWide = 32;
  const __m256i bracket = _mm256_set1_epi8('[');
  const __m256i stop = _mm256_set1_epi8(search.stops ? search.stopByte : '[');
  BracketWalk walk(begin, end, search, *opened);
  const char* p = begin;
  // Two blocks per test: most of a file holds neither byte.
  for (; end - p >= 2 * kWide; p += 2 * kWide) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kWide));
    const __m256i lowHits = _mm256_or_si256(_mm256_cmpeq_epi8(low, bracket), _mm256_cmpeq_epi8(low, stop));
    const __m256i highHits = _mm256_or_si256(_mm256_cmpeq_epi8(high, bracket), _mm256_cmpeq_epi8(high, stop));
    const __m256i hits = _mm256_or_si256(lowHits, highHits);
    // testz gives 1 when no bit is set, so one test skips 64 bytes; the two masks are made only
    // after a hit.
    if (_mm256_testz_si256(hits, hits)) continue;
    const uint32_t lowMask = static_cast<uint32_t>(_mm256_movemask_epi8(lowHits));
    // The low half is visited in full before the high half, to keep the hits in memory order.
    if (const char* hit = VisitBits(walk, p, lowMask)) return hit;
    const uint32_t highMask = static_cast<uint32_t>(_mm256_movemask_epi8(highHits));
    if (const char* hit = VisitBits(walk, p + kWide, highMask)) return hit;
  }
  if (end - p >= kWide) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, bracket), _mm256_cmpeq_epi8(block, stop))));
    if (const char* hit = VisitBits(walk, p, mask)) return hit;
    p += kWide;
  }
  if (const char* hit =
          VisitTailBlock(walk, p, end, _mm256_castsi256_si128(bracket), _mm256_castsi256_si128(stop))) {
    return hit;
  }
  return walk.Rest(p, opened);
}

// The line rules' bytes of 16-byte blocks: lines are short, and most of
// their bytes are none of them.
__attribute__((target("sse2"))) const char* FindRuleByteSse2(const char* begin, const char* end,
                                                             const char* readable) {
  const char* p = begin;
  // Blocks may run past `end` as long as they stay below `readable`, which lets a short line be
  // searched with one load. The bytes from `end` up to `readable` must therefore be valid memory.
  for (; p < end && readable - p >= static_cast<ptrdiff_t>(kBlock); p += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = RuleBytes(block);
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      const char* hit = p + CountTrailingZeros(mask);
      // The lowest hit lying beyond `end` means there is none before it. With `end` 5 bytes on and
      // the first hit at offset 9, the answer is `end`.
      return hit < end ? hit : end;
    }
  }
  // A last block without hits may have carried `p` beyond `end`; the result is still `end`, never
  // `p`.
  return p < end ? scalar::FindRuleByte(p, end) : end;
}

__attribute__((target("sse2"))) const char* FindByteInSse2(const char* begin, const char* end,
                                                           const char* readable, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  const char* p = begin;
  // Stepping and clamping follow FindRuleByteSse2, with one wanted byte in place of the rule set.
  for (; p < end && readable - p >= static_cast<ptrdiff_t>(kBlock); p += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (mask != 0) {
      const char* hit = p + CountTrailingZeros(mask);
      return hit < end ? hit : end;
    }
  }
  return p < end ? scalar::FindByte(p, end, c) : end;
}

__attribute__((target("sse2"))) ByteMarks MarkRuleBytesSse2(const char* begin, const char* end,
                                                            const char* readable) {
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  ByteMarks marks;
  const char* p = begin;
  for (; p < end && readable - p >= static_cast<ptrdiff_t>(kBlock); p += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = RuleBytes(block);
    // Block marks are moved to their place relative to `begin`: the third block's bit 0 becomes
    // bit 32. The shift stays below 64 only for windows of up to 64 bytes.
    const unsigned shift = static_cast<unsigned>(p - begin);
    marks.rules |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits))) << shift;
    marks.returns |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturn))))
        << shift;
  }
  if (p < end) {
    // The scalar form counts its bits from `p`, so they are shifted up by what the blocks have
    // covered.
    const ByteMarks rest = scalar::MarkRuleBytes(p, end);
    const unsigned shift = static_cast<unsigned>(p - begin);
    marks.rules |= rest.rules << shift;
    marks.returns |= rest.returns << shift;
  }
  // A last block read past the end marks bytes beyond it.
  const size_t length = static_cast<size_t>(end - begin);
  if (length < kMostMarkedBytes) {
    // For a length of 20 covered by two blocks this is 0xFFFFF, which clears bits 20 to 31. The
    // shift is defined only for lengths below 64.
    const uint64_t inside = (uint64_t{1} << length) - 1;
    marks.rules &= inside;
    marks.returns &= inside;
  }
  return marks;
}

__attribute__((target("sse2"))) ChunkMarks MarkChunkSse2(const char* p) {
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i feed = _mm_set1_epi8('\n');
  ChunkMarks chunk;
  // Whole blocks only, with no scalar rest, so kChunkBytes has to be a multiple of 16 and all of
  // it readable.
  for (unsigned at = 0; at < kChunkBytes; at += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i rules = RuleBytes(block);
    chunk.rules |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(rules))) << at;
    chunk.returns |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturn))))
        << at;
    chunk.feeds |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)))) << at;
  }
  return chunk;
}

bool DetectAvx2() {
  // Makes the query below valid even while static initialisation is still running, which is when
  // the flags are set.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kUseSse2 = DetectSse2();
// Must stay below kUseSse2, since initialisation within a source file runs from top to bottom. A
// call made before either is set reads false and takes the scalar form, with the same result.
const bool kUseAvx2 = kUseSse2 && DetectAvx2();

}  // namespace

namespace narrow {

// The functions in narrow stop at 16-byte registers, so calling them by that name avoids the AVX2
// forms whatever the processor offers.
const char* FindByte(const char* begin, const char* end, char c) {
  return kUseSse2 ? FindByteSse2(begin, end, c) : scalar::FindByte(begin, end, c);
}

const char* FindEitherByte(const char* begin, const char* end, char a, char b) {
  return kUseSse2 ? FindEitherByteSse2(begin, end, a, b) : scalar::FindEitherByte(begin, end, a, b);
}

const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened) {
  return kUseSse2 ? FindLineBracketSse2(begin, end, search, opened)
                  : scalar::FindLineBracket(begin, end, search, opened);
}

}  // namespace narrow

// There is no AVX2 form of this search, so it goes straight to the narrow one.
const char* FindByte(const char* begin, const char* end, char c) { return narrow::FindByte(begin, end, c); }

ChunkMarks MarkChunk(const char* p) { return kUseSse2 ? MarkChunkSse2(p) : scalar::MarkChunk(p); }

ByteMarks MarkRuleBytes(const char* begin, const char* end, const char* readable) {
  // The scalar form needs no `readable`, as it reads nothing at or past `end`.
  return kUseSse2 ? MarkRuleBytesSse2(begin, end, readable) : scalar::MarkRuleBytes(begin, end);
}

const char* FindByteIn(const char* begin, const char* end, const char* readable, char c) {
  return kUseSse2 ? FindByteInSse2(begin, end, readable, c) : scalar::FindByte(begin, end, c);
}

const char* FindRuleByte(const char* begin, const char* end, const char* readable) {
  return kUseSse2 ? FindRuleByteSse2(begin, end, readable) : scalar::FindRuleByte(begin, end);
}

const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened) {
  // Falls back in steps: AVX2 here, SSE2 inside narrow, then scalar.
  return kUseAvx2 ? FindLineBracketAvx2(begin, end, search, opened)
                  : narrow::FindLineBracket(begin, end, search, opened);
}

const char* FindEitherByte(const char* begin, const char* end, char a, char b) {
  return kUseAvx2 ? FindEitherByteAvx2(begin, end, a, b) : narrow::FindEitherByte(begin, end, a, b);
}

#else

namespace narrow {
// Builds without the vector path offer the same functions, narrow ones included, so callers need
// no conditional code.
const char* FindByte(const char* begin, const char* end, char c) { return scalar::FindByte(begin, end, c); }
const char* FindEitherByte(const char* begin, const char* end, char a, char b) {
  return scalar::FindEitherByte(begin, end, a, b);
}
const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened) {
  return scalar::FindLineBracket(begin, end, search, opened);
}
}  // namespace narrow

const char* FindLineBracket(const char* begin, const char* end, const LineBracketSearch& search,
                            bool* opened) {
  return scalar::FindLineBracket(begin, end, search, opened);
}

const char* FindByte(const char* begin, const char* end, char c) { return scalar::FindByte(begin, end, c); }

const char* FindEitherByte(const char* begin, const char* end, char a, char b) {
  return scalar::FindEitherByte(begin, end, a, b);
}

// `readable` stays in the signature unnamed, since the scalar search stops at `end`.
const char* FindRuleByte(const char* begin, const char* end, const char*) {
  return scalar::FindRuleByte(begin, end);
}

const char* FindByteIn(const char* begin, const char* end, const char*, char c) {
  return scalar::FindByte(begin, end, c);
}

ByteMarks MarkRuleBytes(const char* begin, const char* end, const char*) {
  return scalar::MarkRuleBytes(begin, end);
}

ChunkMarks MarkChunk(const char* p) { return scalar::MarkChunk(p); }

#endif

}  // namespace vantor
