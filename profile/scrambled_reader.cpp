#include "profile/scrambled_reader.h"

#include <stddef.h>
#include <string.h>

#include <limits>
#include <memory>
#include <new>

#include "core/bounded_text.h"
#include "profile/engine/ini_engine.h"

namespace vantor {
namespace {

// ---- Readers --------------------------------------------------------------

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

bool SentinelLooksBack(const char* found, int32_t count, uint32_t size, bool* needsWholeRead) {
  *needsWholeRead = false;
  const size_t cutLength = size - 1 < kNotFoundLength ? size - 1 : kNotFoundLength;
  if (cutLength == 0) return false;  // size 1: both readings leave "" and 0
  if (strncmp(found, kNotFound, cutLength) != 0 || found[cutLength] != '\0') return false;
  if (count == 0) return true;  // a value or list that was found and is empty reads as ""
  if (size >= kUnambiguousSize) return static_cast<uint32_t>(count) <= kNotFoundLength;
  *needsWholeRead = true;
  return false;
}

bool WholeSentinelCameBack(const char* whole, int32_t wholeCount) {
  return strcmp(whole, kNotFound) == 0 && static_cast<uint32_t>(wholeCount) <= kNotFoundLength;
}

int32_t FinishScrambledInt(const ScrambleVariant& variant, const char* stored, int32_t defaultValue) {
  if (strcmp(stored, kNotFound) == 0) return defaultValue;
  char plain[kScrambleNameCapacity] = {};
  DecodeText(variant.decodeTable, plain, stored, static_cast<int32_t>(strlen(stored)));
  return ParseDecimal(plain);
}

int32_t FinishScrambledString(const ScrambleVariant& variant, const char* found, int32_t count, bool sentinelCameBack,
                              const char* defaultValue, char* out, uint32_t size) {
  if (sentinelCameBack) return CopyDefault(defaultValue, out, size);
  DecodeBlock(variant.decodeTable, out, found, static_cast<int32_t>(size));
  if (static_cast<uint32_t>(count) >= size) out[size - 1] = '\0';
  return count;
}

int HasVersionMarker(const ScrambleVariant& variant, const char* path) {
  if (path == nullptr) return 0;
  const EncodedMarker marker = EncodeMarker(variant);
  char found[kScrambleNameCapacity] = {};
  IniReadString(marker.section.text, marker.key.text, kNotFound, found, sizeof found, path);
  return strcmp(found, marker.value.text) == 0 ? 1 : 0;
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
  return FinishScrambledInt(variant, stored, defaultValue);
}

int32_t ScrambledReadString(const ScrambleVariant& variant, const char* section, const char* key,
                            const char* defaultValue, char* out, uint32_t size, const char* path) {
  if (defaultValue == nullptr || out == nullptr || size == 0) return 0;
  if (size > kLargestBuffer) return CopyDefault(defaultValue, out, size);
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
  bool needsWholeRead = false;
  bool sentinelCameBack = SentinelLooksBack(found.get(), count, size, &needsWholeRead);
  if (needsWholeRead) {
    char whole[kScrambleNameCapacity] = {};
    const int32_t wholeCount = IniReadString(sectionName, keyName, kNotFound, whole, sizeof whole, path);
    sentinelCameBack = WholeSentinelCameBack(whole, wholeCount);
  }
  return FinishScrambledString(variant, found.get(), count, sentinelCameBack, defaultValue, out, size);
}

}  // namespace vantor
