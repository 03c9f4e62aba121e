#include "profile/profile_reader.h"

#include <string.h>

#include <memory>
#include <new>

#include "core/bounded_text.h"
#include "profile/engine/ini_engine.h"
#include "profile/scrambled_reader.h"

namespace vantor {
namespace {

// In the order they are tested: a file that carries both markers is "0x0300".
const ScrambleVariant* const kVariantsByPrecedence[] = {&kScrambleVariant0300, &kScrambleVariant0200};
constexpr size_t kVariantCount = sizeof kVariantsByPrecedence / sizeof kVariantsByPrecedence[0];

// Most queries of one read: per variant its marker, its value and the
// second look a small scrambled buffer may need; and the plain read.
constexpr size_t kMostQueries = kVariantCount * 3 + 1;
static_assert(kMostQueries <= kMostIniQueries, "one pass answers every query of a read");

class QueryList {
 public:
  IniQuery& Add(IniQueryKind kind, const char* section, const char* key, const char* defaultValue, char* out,
                uint32_t size) {
    IniQuery& query = queries_[count_++];
    query.kind = kind;
    query.section = section;
    query.key = key;
    query.defaultValue = defaultValue;
    query.out = out;
    query.size = size;
    return query;
  }
  void Read(const char* path) { IniReadQueries(path, queries_, count_); }

 private:
  IniQuery queries_[kMostQueries];
  size_t count_ = 0;
};

// What IniReadString reads for these names.
IniQueryKind KindOf(const char* section, const char* key) {
  if (section == nullptr) return IniQueryKind::kSectionNames;
  return key == nullptr ? IniQueryKind::kKeyNames : IniQueryKind::kValue;
}

// A zero-filled buffer of kScrambleNameCapacity bytes, as the scrambled
// readers and the marker test give the engine.
struct NameBuffer {
  char text[kScrambleNameCapacity] = {};
};

// The marker of the variant kVariantsByPrecedence[index], encoded on first
// use: it never changes, and encoding it was a tenth of a cached read.
const EncodedMarker& MarkerOf(size_t index) {
  struct Markers {
    EncodedMarker of[kVariantCount];
    Markers() {
      for (size_t i = 0; i < kVariantCount; ++i) of[i] = EncodeMarker(*kVariantsByPrecedence[i]);
    }
  };
  static const Markers markers;
  return markers.of[index];
}

// The marker test of one variant.
struct MarkerRead {
  const EncodedMarker* marker = nullptr;
  NameBuffer found;

  void Ask(size_t variant, QueryList& queries) {
    marker = &MarkerOf(variant);
    queries.Add(IniQueryKind::kValue, marker->section.text, marker->key.text, kScrambledNotFound, found.text,
                sizeof found.text);
  }
  // HasVersionMarker: what the read left equals the encoded marker value (a
  // file that was not read leaves the sentinel, which is shorter).
  bool Carried() const { return strcmp(found.text, marker->value.text) == 0; }
};

// The first variant whose marker the file carries, or kVariantCount.
size_t CarriedVariant(const MarkerRead (&markers)[kVariantCount]) {
  size_t index = 0;
  while (index < kVariantCount && !markers[index].Carried()) ++index;
  return index;
}

// ---- Integers ---------------------------------------------------------------

// ScrambledReadInt of one variant.
struct ScrambledIntRead {
  EncodedName section, key;
  bool asked = false;
  NameBuffer stored;

  void Ask(const ScrambleVariant& variant, const char* plainSection, const char* plainKey,
           QueryList& queries) {
    asked = plainSection != nullptr && plainKey != nullptr &&
            EncodeName(variant.encodeTable, plainSection, section) &&
            EncodeName(variant.encodeTable, plainKey, key);
    if (asked) {
      queries.Add(IniQueryKind::kValue, section.text, key.text, kScrambledNotFound, stored.text,
                  sizeof stored.text);
    }
  }
  int32_t Finish(const ScrambleVariant& variant, int32_t defaultValue) const {
    return asked ? FinishScrambledInt(variant, stored.text, defaultValue) : defaultValue;
  }
};

// ---- Strings ----------------------------------------------------------------

// The text a list that took no name leaves in `size` bytes that held the
// sentinel (see IniQuery), written into `out`.
char* EmptyListOverSentinel(char* out, uint32_t size) {
  memset(out, 0, size);
  CopyCut(out, size, kScrambledNotFound);
  out[0] = '\0';
  return out;
}

// ScrambledReadString of one variant. Its read into `size` bytes leaves the
// engine to make that buffer when the encoded names first match, so that a
// read of a plain file makes none. A list of section names is the plain
// read's own list, under no encoded name: only the bytes the sentinel left
// past it differ, and they are put back when the file turns out scrambled.
struct ScrambledStringRead {
  EncodedName section, key;
  bool asked = false;
  IniQueryKind kind = IniQueryKind::kValue;
  const IniQuery* read = nullptr;
  NameBuffer whole;  // the second look of a small buffer
  const IniQuery* wholeRead = nullptr;

  void Ask(const ScrambleVariant& variant, const char* plainSection, const char* plainKey, uint32_t size,
           QueryList& queries) {
    asked = size <= kLargestBuffer &&
            (plainSection == nullptr || EncodeName(variant.encodeTable, plainSection, section)) &&
            (plainKey == nullptr || EncodeName(variant.encodeTable, plainKey, key));
    if (!asked) return;
    kind = KindOf(plainSection, plainKey);
    const char* sectionName = plainSection != nullptr ? section.text : nullptr;
    const char* keyName = plainKey != nullptr ? key.text : nullptr;
    if (kind != IniQueryKind::kSectionNames) {
      read = &queries.Add(kind, sectionName, keyName, kScrambledNotFound, nullptr, size);
    }
    if (size < kUnambiguousSize) {
      wholeRead = &queries.Add(kind, sectionName, keyName, kScrambledNotFound, whole.text, sizeof whole.text);
    }
  }

  // ScrambledReadString from what the pass found; `plain` is the plain read
  // into `out`.
  int32_t Finish(const ScrambleVariant& variant, const IniQuery& plain, const char* defaultValue, char* out,
                 uint32_t size) const {
    if (!asked) return CopyDefault(defaultValue, out, size);
    ScrambledFind find;
    find.whole = whole.text;
    find.wholeCount = wholeRead != nullptr ? wholeRead->count : 0;
    if (kind == IniQueryKind::kSectionNames) {
      std::unique_ptr<char[]> found(new (std::nothrow) char[size]());
      if (!found) return CopyDefault(defaultValue, out, size);
      CopyCut(found.get(), size, kScrambledNotFound);
      memcpy(found.get(), out, plain.listLength);
      find.found = found.get();
      find.count = plain.count;
      return FinishScrambledString(variant, find, defaultValue, out, size);
    }
    // Never matched (or no buffer could be made): the sentinel came back.
    if (read->refused || (read->out == nullptr && kind == IniQueryKind::kValue)) {
      return CopyDefault(defaultValue, out, size);
    }
    find.found = read->out != nullptr ? read->out : EmptyListOverSentinel(out, size);
    find.count = read->count;
    return FinishScrambledString(variant, find, defaultValue, out, size);
  }
};

}  // namespace

int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (path == nullptr) return defaultValue;
  QueryList queries;
  MarkerRead markers[kVariantCount];
  ScrambledIntRead scrambled[kVariantCount];
  for (size_t i = 0; i < kVariantCount; ++i) {
    markers[i].Ask(i, queries);
    scrambled[i].Ask(*kVariantsByPrecedence[i], section, key, queries);
  }
  char value[kIniNumberBufferSize] = {};
  IniQuery& plain = queries.Add(IniQueryKind::kNumber, section, key, nullptr, value, sizeof value);
  plain.defaultNumber = defaultValue;
  queries.Read(path);
  const size_t index = CarriedVariant(markers);
  if (index < kVariantCount) return scrambled[index].Finish(*kVariantsByPrecedence[index], defaultValue);
  return plain.number;
}

int32_t ReadProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size, const char* path) {
  // What every reader refuses, before it touches `out`.
  if (defaultValue == nullptr || out == nullptr || size == 0 || path == nullptr) return 0;
  QueryList queries;
  MarkerRead markers[kVariantCount];
  ScrambledStringRead scrambled[kVariantCount];
  for (size_t i = 0; i < kVariantCount; ++i) {
    markers[i].Ask(i, queries);
    scrambled[i].Ask(*kVariantsByPrecedence[i], section, key, size, queries);
  }
  const IniQuery& plain = queries.Add(KindOf(section, key), section, key, defaultValue, out, size);
  queries.Read(path);
  const size_t index = CarriedVariant(markers);
  if (index < kVariantCount) {
    return scrambled[index].Finish(*kVariantsByPrecedence[index], plain, defaultValue, out, size);
  }
  return plain.count;
}

}  // namespace vantor
