#include "profile/engine/byte_search.h"

#include <stdint.h>
#include <string.h>

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#define VANTOR_HAVE_SSE2_PATH 1
#include <cpuid.h>
#include <emmintrin.h>
#endif

namespace vantor {

namespace scalar {

const char* FindByte(const char* begin, const char* end, char c) {
  while (begin < end && *begin != c) ++begin;
  return begin;
}

namespace {

// Goes on from `p` with the line that starts at `lineStart`; [lineStart, p)
// holds no line feed and no mark.
const char* SkipFrom(const char* lineStart, const char* p, const char* end, char mark, size_t maxLength) {
  for (; p < end; ++p) {
    if (*p == mark) return lineStart;
    if (*p == '\n') {
      if (static_cast<size_t>(p - lineStart) + 1 > maxLength) return lineStart;
      lineStart = p + 1;
    } else if (static_cast<size_t>(p - lineStart) + 1 >= maxLength) {
      return lineStart;  // no line feed can come within maxLength any more
    }
  }
  return lineStart;
}

}  // namespace

const char* SkipShortLinesWithout(const char* begin, const char* end, char mark, size_t maxLength) {
  return SkipFrom(begin, begin, end, mark, maxLength);
}

}  // namespace scalar

#if defined(VANTOR_HAVE_SSE2_PATH)
namespace {

constexpr size_t kBlock = 16;
bool DetectSse2() {
#if defined(__x86_64__)
  return true;
#else
  constexpr unsigned kCpuidFeatures = 1;
  constexpr unsigned kSse2Bit = 1u << 26;  // EDX of the features leaf
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(kCpuidFeatures, &eax, &ebx, &ecx, &edx) != 0 && (edx & kSse2Bit) != 0;
#endif
}

inline int CountTrailingZeros(unsigned mask) { return __builtin_ctz(mask); }

__attribute__((target("sse2"))) const char* FindByteSse2(const char* begin, const char* end, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  const char* p = begin;
  for (; end - p >= static_cast<ptrdiff_t>(kBlock); p += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (mask != 0) return p + CountTrailingZeros(mask);
  }
  return scalar::FindByte(p, end, c);
}

__attribute__((target("sse2"))) const char* SkipShortLinesWithoutSse2(const char* begin, const char* end,
                                                                        char mark, size_t maxLength) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i wanted = _mm_set1_epi8(mark);
  const char* lineStart = begin;
  const char* p = begin;
  for (; end - p >= static_cast<ptrdiff_t>(kBlock); p += kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, wanted))));
    while (mask != 0) {
      const char* hit = p + CountTrailingZeros(mask);
      if (*hit == mark || static_cast<size_t>(hit - lineStart) + 1 > maxLength) return lineStart;
      lineStart = hit + 1;
      mask &= mask - 1;
    }
    // No line feed can come within maxLength any more.
    if (static_cast<size_t>(p + kBlock - lineStart) >= maxLength) return lineStart;
  }
  return scalar::SkipFrom(lineStart, p, end, mark, maxLength);
}

const bool kUseSse2 = DetectSse2();

}  // namespace

const char* FindByte(const char* begin, const char* end, char c) {
  return kUseSse2 ? FindByteSse2(begin, end, c) : scalar::FindByte(begin, end, c);
}

const char* SkipShortLinesWithout(const char* begin, const char* end, char mark, size_t maxLength) {
  return kUseSse2 ? SkipShortLinesWithoutSse2(begin, end, mark, maxLength)
                  : scalar::SkipShortLinesWithout(begin, end, mark, maxLength);
}

bool VectorSearchAvailable() { return kUseSse2; }

#else

const char* FindByte(const char* begin, const char* end, char c) { return scalar::FindByte(begin, end, c); }

const char* SkipShortLinesWithout(const char* begin, const char* end, char mark, size_t maxLength) {
  return scalar::SkipShortLinesWithout(begin, end, mark, maxLength);
}

bool VectorSearchAvailable() { return false; }

#endif

}  // namespace vantor
