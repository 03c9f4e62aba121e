#include "profile/profile_reader.h"

#include <string.h>

#include <memory>
#include <new>

#include "profile/engine/ini_reader.h"
#include "profile/engine/ini_scan.h"
#include "profile/scrambled_reader.h"

namespace vantor {
namespace {

// In the order they are tested: a file that carries both markers is "0x0300".
const ScrambleVariant* const kVariantsByPrecedence[] = {&kScrambleVariant0300, &kScrambleVariant0200};
constexpr size_t kVariantCount = sizeof kVariantsByPrecedence / sizeof kVariantsByPrecedence[0];

// Most queries of one read: per variant its marker, its value and the
// second look a small scrambled buffer may need; and the plain read.
constexpr size_t kMostQueries = kVariantCount * 3 + 1;

class QueryList {
 public:
  ScanQuery& Add(QueryKind kind, const char* section, const char* key, char* out, uint32_t size) {
    ScanQuery& query = queries_[count_++];
    query.kind = kind;
    query.section = section;
    query.key = key;
    query.out = out;
    query.size = size;
    return query;
  }
  OpenOutcome Scan(const char* path) { return ScanFile(path, queries_, count_); }

 private:
  ScanQuery queries_[kMostQueries];
  size_t count_ = 0;
};

// A buffer of kScrambleNameCapacity bytes holding the sentinel, as the
// scrambled readers and the marker test give it to the engine.
struct SentinelBuffer {
  char text[kScrambleNameCapacity] = {};
  SentinelBuffer() { CopyCut(text, sizeof text, kScrambledNotFound); }
};

// The marker query of one variant.
struct MarkerRead {
  EncodedMarker marker;
  SentinelBuffer found;

  void Ask(const ScrambleVariant& variant, QueryList& queries) {
    marker = EncodeMarker(variant);
    queries.Add(QueryKind::kValue, marker.section.text, marker.key.text, found.text, sizeof found.text);
  }
  // HasVersionMarker: what the read left equals the encoded marker value.
  bool Carried(OpenOutcome outcome) const {
    return outcome == OpenOutcome::kOpened && strcmp(found.text, marker.value.text) == 0;
  }
};

// The first variant whose marker the file carries, or null.
const ScrambleVariant* CarriedVariant(const MarkerRead (&markers)[kVariantCount], OpenOutcome outcome, size_t* index) {
  for (size_t i = 0; i < kVariantCount; ++i) {
    if (markers[i].Carried(outcome)) {
      *index = i;
      return kVariantsByPrecedence[i];
    }
  }
  return nullptr;
}

// ---- Integers ---------------------------------------------------------------

struct ScrambledIntRead {
  EncodedName section, key;
  bool asked = false;
  SentinelBuffer stored;
};

// ---- Strings ----------------------------------------------------------------

// The buffer of `size` bytes that ScrambledReadString reads into, made only
// when the encoded names first match, so that a read of a plain file makes
// none: until then it would hold the sentinel, cut to fit.
struct ScrambledStringRead {
  EncodedName section, key;
  bool asked = false;
  uint32_t size = 0;
  std::unique_ptr<char[]> found;
  ScanQuery* value = nullptr;
  SentinelBuffer whole;  // the second look of a small buffer
  ScanQuery* wholeValue = nullptr;

  static char* Provide(void* self) {
    auto* read = static_cast<ScrambledStringRead*>(self);
    read->found.reset(new (std::nothrow) char[read->size]());
    if (read->found) CopyCut(read->found.get(), read->size, kScrambledNotFound);
    return read->found.get();
  }

  void Ask(const ScrambleVariant& variant, const char* plainSection, const char* plainKey, uint32_t outSize,
           QueryList& queries) {
    size = outSize;
    asked = size <= kLargestBuffer && EncodeName(variant.encodeTable, plainSection, section) &&
            EncodeName(variant.encodeTable, plainKey, key);
    if (!asked) return;
    value = &queries.Add(QueryKind::kValue, section.text, key.text, nullptr, size);
    value->lazy = LazyBuffer{&ScrambledStringRead::Provide, this};
    if (size < kUnambiguousSize) {
      wholeValue = &queries.Add(QueryKind::kValue, section.text, key.text, whole.text, sizeof whole.text);
    }
  }

  // ScrambledReadString after its engine read.
  int32_t Finish(const ScrambleVariant& variant, const char* defaultValue, char* out) const {
    // Never matched (or no buffer could be made): the sentinel came back.
    if (!asked || !found) return CopyDefault(defaultValue, out, size);
    bool needsWholeRead = false;
    bool cameBack = SentinelLooksBack(found.get(), value->count, size, &needsWholeRead);
    if (needsWholeRead) cameBack = WholeSentinelCameBack(whole.text, wholeValue->count);
    return FinishScrambledString(variant, found.get(), value->count, cameBack, defaultValue, out, size);
  }
};

// A list read: both marker tests ride along with the plain list.
int32_t ReadProfileList(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size,
                        const char* path, uint32_t defaultLength) {
  QueryList queries;
  MarkerRead markers[kVariantCount];
  for (size_t i = 0; i < kVariantCount; ++i) markers[i].Ask(*kVariantsByPrecedence[i], queries);
  const ScanQuery& plain =
      queries.Add(section == nullptr ? QueryKind::kSectionNames : QueryKind::kKeyNames, section, nullptr, out, size);
  const OpenOutcome outcome = queries.Scan(path);
  size_t index = 0;
  if (const ScrambleVariant* variant = CarriedVariant(markers, outcome, &index)) {
    return ScrambledReadString(*variant, section, key, defaultValue, out, size, path);
  }
  if (outcome == OpenOutcome::kMissing) return static_cast<int32_t>(defaultLength);
  return outcome == OpenOutcome::kOpened ? plain.count : 0;
}

}  // namespace

int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (path == nullptr) return defaultValue;
  QueryList queries;
  MarkerRead markers[kVariantCount];
  ScrambledIntRead scrambled[kVariantCount];
  char plain[kNumberBufferSize] = {};
  const bool named = section != nullptr && key != nullptr;
  for (size_t i = 0; i < kVariantCount; ++i) {
    const ScrambleVariant& variant = *kVariantsByPrecedence[i];
    markers[i].Ask(variant, queries);
    ScrambledIntRead& read = scrambled[i];
    read.asked = named && EncodeName(variant.encodeTable, section, read.section) &&
                 EncodeName(variant.encodeTable, key, read.key);
    if (read.asked) {
      queries.Add(QueryKind::kValue, read.section.text, read.key.text, read.stored.text, sizeof read.stored.text);
    }
  }
  const ScanQuery* plainQuery = nullptr;
  if (named) {
    CopyCut(plain, sizeof plain, kNotFoundText);
    plainQuery = &queries.Add(QueryKind::kValue, section, key, plain, sizeof plain);
  }
  const OpenOutcome outcome = queries.Scan(path);
  size_t index = 0;
  if (const ScrambleVariant* variant = CarriedVariant(markers, outcome, &index)) {
    if (!scrambled[index].asked) return defaultValue;
    return FinishScrambledInt(*variant, scrambled[index].stored.text, defaultValue);
  }
  // IniReadInt: a missing, unreadable or empty value, or the sentinel itself.
  if (plainQuery == nullptr || outcome != OpenOutcome::kOpened || plainQuery->count == 0) return defaultValue;
  if (strcmp(plain, kNotFoundText) == 0) return defaultValue;
  return ParseNumber(plain);
}

int32_t ReadProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size, const char* path) {
  // What every reader refuses, before it touches `out`.
  if (defaultValue == nullptr || out == nullptr || size == 0 || path == nullptr) return 0;
  // IniReadString puts the default in first.
  const uint32_t defaultLength = CopyCut(out, size, defaultValue);
  if (section == nullptr || key == nullptr) {
    return ReadProfileList(section, key, defaultValue, out, size, path, defaultLength);
  }
  QueryList queries;
  MarkerRead markers[kVariantCount];
  ScrambledStringRead scrambled[kVariantCount];
  for (size_t i = 0; i < kVariantCount; ++i) {
    markers[i].Ask(*kVariantsByPrecedence[i], queries);
    scrambled[i].Ask(*kVariantsByPrecedence[i], section, key, size, queries);
  }
  const ScanQuery& plain = queries.Add(QueryKind::kValue, section, key, out, size);
  const OpenOutcome outcome = queries.Scan(path);
  size_t index = 0;
  if (const ScrambleVariant* variant = CarriedVariant(markers, outcome, &index)) {
    return scrambled[index].Finish(*variant, defaultValue, out);
  }
  if (outcome == OpenOutcome::kMissing) return static_cast<int32_t>(defaultLength);
  return outcome == OpenOutcome::kOpened ? plain.count : 0;
}

}  // namespace vantor
