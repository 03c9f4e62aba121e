/*
 * Finds out which scrambled format a profile carries, if any, and then reads through that format's
 * encoding or plainly. GivenReadInt and GivenReadString both start with GivenFormatOf, which tries
 * HasVersionMarker for each variant; the variant found goes to the matching Scrambled read, and
 * null leads to the plain engine call. The Scrambled reads encode the names, read the stored text
 * and leave decoding to the Finish functions. No result is kept between calls, so the format is
 * tested again on each read.
 */
#include "tests/profile/support/given_dispatch.h"

#include <string.h>

#include <memory>
#include <new>

#include "profile/engine/ini_engine.h"
#include "profile/scrambled_reader.h"

namespace vantor::test {
namespace {

// The order decides the result: a file that carries both markers is taken as 0300.
const ScrambleVariant* const kGivenOrder[] = {&kScrambleVariant0300, &kScrambleVariant0200};

}  // namespace

int HasVersionMarker(const ScrambleVariant& variant, const char* path) {
  if (path == nullptr) return 0;
  const EncodedMarker marker = EncodeMarker(variant);
  char found[kScrambleNameCapacity] = {};
  // A missing marker comes back as kScrambledNotFound, so that text must differ from every marker
  // value for the comparison to fail.
  IniReadString(marker.section.text, marker.key.text, kScrambledNotFound, found, sizeof found, path);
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
  IniReadString(encodedSection.text, encodedKey.text, kScrambledNotFound, stored, sizeof stored, path);
  return FinishScrambledInt(variant, stored, defaultValue);
}

int32_t ScrambledReadString(const ScrambleVariant& variant, const char* section, const char* key,
                            const char* defaultValue, char* out, uint32_t size, const char* path) {
  if (defaultValue == nullptr || out == nullptr || size == 0) return 0;
  if (size > kLargestBuffer) return CopyDefault(defaultValue, out, size);
  EncodedName encodedSection, encodedKey;
  // A null name is left unencoded because it asks for a list; only a name that is present and
  // cannot be encoded falls back to the default.
  if ((section != nullptr && !EncodeName(variant.encodeTable, section, encodedSection)) ||
      (key != nullptr && !EncodeName(variant.encodeTable, key, encodedKey)) || path == nullptr) {
    return CopyDefault(defaultValue, out, size);
  }
  // Null has to reach IniReadString as null, since that selects the list of sections or keys; the
  // encoded buffer was not filled in that case.
  const char* sectionName = section != nullptr ? encodedSection.text : nullptr;
  const char* keyName = key != nullptr ? encodedKey.text : nullptr;

  // A buffer of its own: `out` must keep the caller's default when nothing is found.
  std::unique_ptr<char[]> found(new (std::nothrow) char[size]());
  if (!found) return CopyDefault(defaultValue, out, size);
  ScrambledFind find;
  find.found = found.get();
  find.count = IniReadString(sectionName, keyName, kScrambledNotFound, found.get(), size, path);
  char whole[kScrambleNameCapacity] = {};
  // A small buffer may hold only part of the stored text: with size 4, five stored characters are
  // cut to three. The same read is therefore repeated into a kScrambleNameCapacity buffer, and
  // both results go to FinishScrambledString.
  if (size < kUnambiguousSize) {
    find.wholeCount = IniReadString(sectionName, keyName, kScrambledNotFound, whole, sizeof whole, path);
  }
  find.whole = whole;
  return FinishScrambledString(variant, find, defaultValue, out, size);
}

const ScrambleVariant* GivenFormatOf(const char* path) {
  for (const ScrambleVariant* variant : kGivenOrder) {
    if (HasVersionMarker(*variant, path)) return variant;
  }
  return nullptr;
}

int32_t GivenReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (const ScrambleVariant* variant = GivenFormatOf(path)) {
    return ScrambledReadInt(*variant, section, key, defaultValue, path);
  }
  return IniReadInt(section, key, defaultValue, path);
}

int32_t GivenReadString(const char* section, const char* key, const char* defaultValue, char* out,
                        uint32_t size, const char* path) {
  if (const ScrambleVariant* variant = GivenFormatOf(path)) {
    return ScrambledReadString(*variant, section, key, defaultValue, out, size, path);
  }
  return IniReadString(section, key, defaultValue, out, size, path);
}

}  // namespace vantor::test
