#include "profile/scrambled_reader.h"

#include <stddef.h>
#include <string.h>

#include <limits>

#include "core/bounded_text.h"

namespace vantor {
namespace {

constexpr char kMarkerSection[] = "SSDATA";
constexpr char kMarkerKey[] = "VERSION";
constexpr const char* kNotFound = kScrambledNotFound;
constexpr uint32_t kNotFoundLength = sizeof kScrambledNotFound - 1;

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

// Whether what the engine left in `size` bytes is the sentinel come back.
bool SentinelCameBack(const ScrambledFind& find, uint32_t size) {
  const size_t cutLength = size - 1 < kNotFoundLength ? size - 1 : kNotFoundLength;
  if (cutLength == 0) return false;  // size 1: both readings leave "" and 0
  if (strncmp(find.found, kNotFound, cutLength) != 0 || find.found[cutLength] != '\0') return false;
  if (find.count == 0) return true;  // a value or list that was found and is empty reads as ""
  if (size >= kUnambiguousSize) return static_cast<uint32_t>(find.count) <= kNotFoundLength;
  // A cut list can read like the cut sentinel: the whole read decides.
  return strcmp(find.whole, kNotFound) == 0 && static_cast<uint32_t>(find.wholeCount) <= kNotFoundLength;
}

}  // namespace

bool EncodeName(const ScrambleTable& table, const char* name, EncodedName& encoded) {
  const size_t length = BoundedLength(name, kScrambleNameCapacity);
  if (length >= kScrambleNameCapacity) return false;
  EncodeText(table, encoded.text, name, static_cast<int32_t>(length));
  return true;
}

EncodedMarker EncodeMarker(const ScrambleVariant& variant) {
  EncodedMarker marker;
  EncodeName(variant.encodeTable, kMarkerSection, marker.section);
  EncodeName(variant.encodeTable, kMarkerKey, marker.key);
  EncodeName(variant.encodeTable, variant.marker, marker.value);
  return marker;
}

int32_t CopyDefault(const char* defaultValue, char* out, uint32_t size) {
  return static_cast<int32_t>(CopyCutString(out, size, defaultValue));
}

int32_t FinishScrambledInt(const ScrambleVariant& variant, const char* stored, int32_t defaultValue) {
  if (strcmp(stored, kNotFound) == 0) return defaultValue;
  char plain[kScrambleNameCapacity] = {};
  DecodeText(variant.decodeTable, plain, stored, static_cast<int32_t>(strlen(stored)));
  return ParseDecimal(plain);
}

int32_t FinishScrambledString(const ScrambleVariant& variant, const ScrambledFind& find,
                              const char* defaultValue, char* out, uint32_t size) {
  if (SentinelCameBack(find, size)) return CopyDefault(defaultValue, out, size);
  DecodeBlock(variant.decodeTable, out, find.found, static_cast<int32_t>(size));
  if (static_cast<uint32_t>(find.count) >= size) out[size - 1] = '\0';
  return find.count;
}

}  // namespace vantor
