/*
 * Answers several profile reads in one pass over a file. ScanFile resets each query, gathers the
 * sections wanted and hands a visitor to ScanThroughCache. For each piece the visitor gets, a
 * header moves queries in or out of their sections, and a key line goes to the queries then
 * inside. Results collect in the queries' own buffers, and lists are finished only when the file
 * was opened. The two single reads fill the buffer with a default or a marker before they scan.
 */
#include "profile/engine/ini_scan.h"

#include <string.h>

#include "profile/engine/bulk_scan.h"
#include "profile/engine/ini_line.h"
#include "profile/engine/ini_reader.h"
#include "profile/engine/read_cache.h"

namespace vantor {
namespace {

// Puts each piece to every query.
class QueryVisitor {
 public:
  QueryVisitor(ScanQuery* queries, size_t count) : queries_(queries), count_(count) {}

  // With no query inside a section, a header is the only piece that can change anything.
  bool WantsEveryPiece() const { return insideCount_ > 0; }

  void OnPiece(std::string_view text) {
    const LineInfo info = ClassifyLine(text);
    if (info.kind == LineKind::kHeader) {
      OnHeader(info);
    } else if (info.kind == LineKind::kKey && insideCount_ > 0) {
      OnKey(info);
    }
  }

 private:
  void OnHeader(const LineInfo& info) {
    // Counted afresh at each header, which closes the section for every query. Section-name
    // queries are never counted, since they take headers alone.
    insideCount_ = 0;
    for (size_t i = 0; i < count_; ++i) {
      ScanQuery& query = queries_[i];
      if (query.kind == QueryKind::kSectionNames) {
        query.list.Add(info.name);
        continue;
      }
      // A header ends a section and may open another of the same name.
      query.inside = query.sectionName.MatchesTrimmed(info.name);
      if (query.inside) ++insideCount_;
    }
  }

  void OnKey(const LineInfo& info) {
    for (size_t i = 0; i < count_; ++i) {
      ScanQuery& query = queries_[i];
      if (!query.inside) continue;
      if (query.kind == QueryKind::kKeyNames) {
        query.list.Add(info.key);
      } else if (query.keyName.MatchesTrimmed(info.key)) {
        TakeValue(query, info.value);
      }
    }
  }

  // The last match wins: each one replaces what an earlier one left.
  static void TakeValue(ScanQuery& query, std::string_view value) {
    // The lazy source is asked at most once: a refusal is remembered, and later matches are
    // dropped without another call.
    if (query.out == nullptr && !query.bufferRefused) {
      query.out = query.lazy.provide != nullptr ? query.lazy.provide(query.lazy.context) : nullptr;
      query.bufferRefused = query.out == nullptr;
    }
    if (query.out == nullptr) return;
    // The value is cut to the buffer first and then unquoted in place, so the count is what
    // Unquote leaves.
    query.count = static_cast<int32_t>(Unquote(query.out, CopyCut(query.out, query.size, value)));
  }

  ScanQuery* queries_;
  size_t count_;
  size_t insideCount_ = 0;
};

}  // namespace

OpenOutcome ScanFile(const char* path, ScanQuery* queries, size_t count, TextMode mode) {
  for (size_t i = 0; i < count; ++i) {
    ScanQuery& query = queries[i];
    query.count = 0;
    query.inside = false;
    // A list is built straight in out, so a list query needs its buffer before the scan; the lazy
    // source serves value queries alone.
    if (query.kind != QueryKind::kValue) query.list = NameList(query.out, query.size);
    if (query.section != nullptr) query.sectionName = PreparedName(query.section);
    if (query.key != nullptr) query.keyName = PreparedName(query.key);
  }
  SectionsWanted wanted;
  for (size_t i = 0; i < count; ++i) {
    if (queries[i].kind == QueryKind::kSectionNames) wanted.everyHeader = true;
    wanted.Add(queries[i].section);
  }
  QueryVisitor visitor(queries, count);
  const OpenOutcome outcome = ScanThroughCache(path, mode, wanted, visitor);
  if (outcome != OpenOutcome::kOpened) return outcome;
  for (size_t i = 0; i < count; ++i) {
    if (queries[i].kind != QueryKind::kValue) queries[i].count = queries[i].list.Finish();
  }
  return outcome;
}

int32_t ScanReadString(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size,
                       const char* path) {
  // Nothing fits in a buffer of no bytes, not even a terminator.
  if (defaultValue == nullptr || out == nullptr || path == nullptr || size == 0) return 0;
  // Copied before the scan, because a value query that finds no key leaves the buffer as it is.
  const uint32_t defaultLength = CopyCut(out, size, defaultValue);
  ScanQuery query;
  // A null section asks for the section names whatever the key is; a null key asks for the keys of
  // the section.
  query.kind = section == nullptr ? QueryKind::kSectionNames : key == nullptr ? QueryKind::kKeyNames : QueryKind::kValue;
  query.section = section;
  query.key = key;
  query.out = out;
  query.size = size;
  switch (ScanFile(path, &query, 1)) {
    case OpenOutcome::kMissing:
      return static_cast<int32_t>(defaultLength);
    case OpenOutcome::kUnreadable:
      return 0;
    case OpenOutcome::kOpened:
      break;
  }
  return query.count;
}

int32_t ScanReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr || path == nullptr) return defaultValue;
  char buffer[kNumberBufferSize] = {};
  ScanQuery query;
  query.section = section;
  query.key = key;
  query.out = buffer;
  query.size = sizeof(buffer);
  CopyCut(buffer, sizeof(buffer), kNotFoundText);
  // A key with an empty value also ends with a count of 0, and so gives the default.
  if (ScanFile(path, &query, 1) != OpenOutcome::kOpened || query.count == 0) return defaultValue;
  if (strcmp(buffer, kNotFoundText) == 0) return defaultValue;
  return ParseNumber(buffer);
}

}  // namespace vantor
