#include "profile/scramble.h"

#include <stddef.h>
#include <string.h>

#include <limits>
#include <memory>
#include <new>

#include "profile/engine/ini_engine.h"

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

// ---- Readers --------------------------------------------------------------

constexpr char kMarkerSection[] = "SSDATA";
constexpr char kMarkerKey[] = "VERSION";
constexpr char kNotFound[] = "NONE";  // passed plain, never encoded
constexpr uint32_t kNotFoundLength = sizeof kNotFound - 1;

// Below this many bytes a list can be cut so that it reads like the cut
// sentinel; from it on, a sentinel that came back is always exactly "NONE"
// with a count of at most its length.
constexpr uint32_t kUnambiguousSize = kNotFoundLength + 3;

// A name encoded into a zero-filled buffer of the readers' fixed size.
struct EncodedName {
  char text[kScrambleNameCapacity] = {};
};

size_t BoundedLength(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// False when the name does not fit: a cut name could match another key.
bool EncodeName(const ScrambleTable& table, const char* name, EncodedName& encoded) {
  const size_t length = BoundedLength(name, kScrambleNameCapacity);
  if (length >= kScrambleNameCapacity) return false;
  EncodeText(table, encoded.text, name, static_cast<int32_t>(length));
  return true;
}

// The default into `out` as the engine puts it there; its length.
int32_t CopyDefault(const char* defaultValue, char* out, uint32_t size) {
  const size_t length = BoundedLength(defaultValue, size - 1);
  memcpy(out, defaultValue, length);
  out[length] = '\0';
  return static_cast<int32_t>(length);
}

// Decimal only: white space, a sign, digits up to the first other character;
// out-of-range values are clamped.
int32_t ParseDecimal(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > limit) value = limit;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Whether `found` (from a read with the sentinel as default) is the sentinel
// that the engine gave back. The engine cuts its default to `size` - 1
// characters like any text, so in a small buffer the cut sentinel looks like
// a value or list that begins the same way; a second read with room for the
// whole sentinel settles those cases.
bool SentinelCameBack(const char* section, const char* key, const char* found, int32_t count,
                      uint32_t size, const char* path) {
  const size_t cutLength = size - 1 < kNotFoundLength ? size - 1 : kNotFoundLength;
  if (cutLength == 0) return false;  // size 1: both readings leave "" and 0
  if (strncmp(found, kNotFound, cutLength) != 0 || found[cutLength] != '\0') return false;
  if (count == 0) return true;  // a value or list that was found and is empty reads as ""
  if (size >= kUnambiguousSize) return static_cast<uint32_t>(count) <= kNotFoundLength;
  char whole[kScrambleNameCapacity] = {};
  const int32_t wholeCount = IniReadString(section, key, kNotFound, whole, sizeof whole, path);
  return strcmp(whole, kNotFound) == 0 && static_cast<uint32_t>(wholeCount) <= kNotFoundLength;
}

}  // namespace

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

int HasVersionMarker(const ScrambleVariant& variant, const char* path) {
  if (path == nullptr) return 0;
  EncodedName section, key, marker;
  EncodeName(variant.encodeTable, kMarkerSection, section);
  EncodeName(variant.encodeTable, kMarkerKey, key);
  EncodeName(variant.encodeTable, variant.marker, marker);
  char found[kScrambleNameCapacity] = {};
  IniReadString(section.text, key.text, kNotFound, found, sizeof found, path);
  return strcmp(found, marker.text) == 0 ? 1 : 0;
}

int32_t ScrambledReadInt(const ScrambleVariant& variant, const char* section, const char* key,
                         int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr || path == nullptr) return defaultValue;
  EncodedName encodedSection, encodedKey;
  if (!EncodeName(variant.encodeTable, section, encodedSection) ||
      !EncodeName(variant.encodeTable, key, encodedKey)) {
    return defaultValue;
  }
  char stored[kScrambleNameCapacity] = {};
  IniReadString(encodedSection.text, encodedKey.text, kNotFound, stored, sizeof stored, path);
  if (strcmp(stored, kNotFound) == 0) return defaultValue;
  char plain[kScrambleNameCapacity] = {};
  DecodeText(variant.decodeTable, plain, stored, static_cast<int32_t>(strlen(stored)));
  return ParseDecimal(plain);
}

int32_t ScrambledReadString(const ScrambleVariant& variant, const char* section, const char* key,
                            const char* defaultValue, char* out, uint32_t size, const char* path) {
  if (defaultValue == nullptr || out == nullptr || size == 0) return 0;
  EncodedName encodedSection, encodedKey;
  if ((section != nullptr && !EncodeName(variant.encodeTable, section, encodedSection)) ||
      (key != nullptr && !EncodeName(variant.encodeTable, key, encodedKey)) || path == nullptr) {
    return CopyDefault(defaultValue, out, size);
  }
  const char* sectionName = section != nullptr ? encodedSection.text : nullptr;
  const char* keyName = key != nullptr ? encodedKey.text : nullptr;

  // A buffer of its own: `out` must keep the caller's default when nothing is found.
  std::unique_ptr<char[]> found(new (std::nothrow) char[size]());
  if (!found) return CopyDefault(defaultValue, out, size);
  const int32_t count = IniReadString(sectionName, keyName, kNotFound, found.get(), size, path);
  if (SentinelCameBack(sectionName, keyName, found.get(), count, size, path)) {
    return CopyDefault(defaultValue, out, size);
  }
  Translate(variant.decodeTable, out, found.get(), size, false);
  if (static_cast<uint32_t>(count) >= size) out[size - 1] = '\0';
  return count;
}

}  // namespace vantor
