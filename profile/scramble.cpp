#include "profile/scramble.h"

#include <stddef.h>
#include <string.h>

namespace vantor {
namespace {

// ---- Tables ---------------------------------------------------------------
//
// Each table is built at compile time from a fixed seed. Bytes fall into
// classes that are only permuted among themselves: fixed bytes (controls,
// DEL, 0xA0-0xDF and the INI syntax characters), letters, the other printable
// characters, and the rest of the upper half. Letters are permuted as case
// pairs (A and a go to the same letter in their own case), so the engine's
// folding of a-z on stored names matches exactly what it would match on the
// plain names.

enum class ByteClass { kFixed, kLetter, kPrintable, kUpperHalf };

constexpr bool IsSyntaxCharacter(unsigned b) {
  return b == ' ' || b == '"' || b == '\'' || b == ';' || b == '=' || b == '[' || b == ']';
}

constexpr bool IsLetter(unsigned b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

constexpr ByteClass ClassOf(unsigned b) {
  if (b < 0x20 || b == 0x7F || (b >= 0xA0 && b <= 0xDF) || IsSyntaxCharacter(b)) return ByteClass::kFixed;
  if (b >= 0x80) return ByteClass::kUpperHalf;
  return IsLetter(b) ? ByteClass::kLetter : ByteClass::kPrintable;
}

// splitmix64: small, good enough to shuffle, and evaluable at compile time.
struct ShuffleRandom {
  uint64_t state;
  constexpr uint32_t Below(uint32_t bound) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z % bound);
  }
};

// Sattolo's shuffle gives a single cycle, so no member keeps its own place.
constexpr void ShuffleIntoCycle(uint8_t* members, uint32_t count, ShuffleRandom& random) {
  for (uint32_t i = count - 1; i > 0; --i) {
    const uint32_t j = random.Below(i);
    const uint8_t held = members[i];
    members[i] = members[j];
    members[j] = held;
  }
}

constexpr void PermuteClass(ScrambleTable& table, ByteClass byteClass, ShuffleRandom& random) {
  uint8_t members[256] = {};
  uint32_t count = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (ClassOf(b) == byteClass) members[count++] = static_cast<uint8_t>(b);
  }
  uint8_t images[256] = {};
  for (uint32_t i = 0; i < count; ++i) images[i] = members[i];
  ShuffleIntoCycle(images, count, random);
  for (uint32_t i = 0; i < count; ++i) table[members[i]] = images[i];
}

constexpr uint32_t kLetterCount = 26;

constexpr void PermuteLetters(ScrambleTable& table, ShuffleRandom& random) {
  uint8_t images[kLetterCount] = {};
  for (uint32_t i = 0; i < kLetterCount; ++i) images[i] = static_cast<uint8_t>(i);
  ShuffleIntoCycle(images, kLetterCount, random);
  for (uint32_t i = 0; i < kLetterCount; ++i) {
    table['A' + i] = static_cast<uint8_t>('A' + images[i]);
    table['a' + i] = static_cast<uint8_t>('a' + images[i]);
  }
}

constexpr ScrambleVariant MakeVariant(const char* marker, uint64_t seed) {
  ScrambleVariant variant{marker, {}, {}};
  for (unsigned b = 0; b < 256; ++b) variant.encodeTable[b] = static_cast<uint8_t>(b);
  ShuffleRandom random{seed};
  PermuteLetters(variant.encodeTable, random);
  PermuteClass(variant.encodeTable, ByteClass::kPrintable, random);
  PermuteClass(variant.encodeTable, ByteClass::kUpperHalf, random);
  for (unsigned b = 0; b < 256; ++b) variant.decodeTable[variant.encodeTable[b]] = static_cast<uint8_t>(b);
  return variant;
}

}  // namespace

// Constant-initialised: usable from any static initialiser.
constexpr ScrambleVariant kScrambleVariant0200 = MakeVariant("0x0200", 0x5A4542515256'0200ull);
constexpr ScrambleVariant kScrambleVariant0300 = MakeVariant("0x0300", 0x5A4542515256'0300ull);

namespace {

// The routine behind the three public translations, with a size_t count so
// that a caller's buffer of any size is translated whole.
char* Translate(const ScrambleTable& table, char* destination, const char* source, size_t n,
                bool stopAtTerminator) {
  if (destination == nullptr || n == 0) return destination;
  if (destination != source) memset(destination, 0, n);
  if (source == nullptr) return destination;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(source[i]);
    if (stopAtTerminator && b == 0) {
      destination[i] = '\0';
      break;
    }
    destination[i] = static_cast<char>(table[b]);
  }
  return destination;
}

size_t CountOf(int32_t n) { return n < 1 ? 0 : static_cast<size_t>(n); }

}  // namespace

char* EncodeText(const ScrambleTable& table, char* destination, const char* source, int32_t n) {
  return Translate(table, destination, source, CountOf(n), true);
}

char* DecodeText(const ScrambleTable& table, char* destination, const char* source, int32_t n) {
  return Translate(table, destination, source, CountOf(n), true);
}

char* DecodeBlock(const ScrambleTable& table, char* destination, const char* source, int32_t n) {
  return Translate(table, destination, source, CountOf(n), false);
}

}  // namespace vantor
