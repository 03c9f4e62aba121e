#include "profile/engine/read/ini_scan.h"

#include <string.h>

#include <new>

#include "profile/engine/read/bulk_scan.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/format/ini_number.h"
#include "profile/engine/read/read_cache.h"
#include "profile/engine/read/read_rules.h"

namespace vantor {
namespace {

// What a pass keeps of one query.
struct QueryState {
  bool asking = false;  // a value query without both names asks nothing
  bool inside = false;
  NameList list;
  PreparedName sectionName, keyName;
};

bool IsList(const IniQuery& query) {
  return query.kind == IniQueryKind::kKeyNames || query.kind == IniQueryKind::kSectionNames;
}

// The query's buffer, made holding its default the first time it is needed
// (see IniQuery::out); null when it could not be made.
char* BufferOf(IniQuery& query) {
  if (query.out == nullptr && !query.refused) {
    query.made.reset(new (std::nothrow) char[query.size]());
    if (query.made) CopyCut(query.made.get(), query.size, query.defaultValue);
    query.out = query.made.get();
    query.refused = query.out == nullptr;
  }
  return query.out;
}

// What a header of a section the queries read holds after its '[': the
// name's last bytes, in either case, right after it (unless blanks come
// first). Every header passes when lists of sections are read, a name is
// empty, or there are more names than a probe holds.
BracketProbe ProbeFor(const IniQuery* queries, const QueryState* states, size_t count) {
  const BracketProbe everyHeader;
  BracketProbe probe;
  for (size_t i = 0; i < count; ++i) {
    if (!states[i].asking) continue;
    if (queries[i].kind == IniQueryKind::kSectionNames) return everyHeader;
    const PreparedName& name = states[i].sectionName;
    if (name.MatchesNothing()) continue;
    const std::string_view trimmed = name.Trimmed();
    if (trimmed.empty()) return everyHeader;
    if (!probe.Add(trimmed)) return everyHeader;
  }
  return probe;
}

// Puts each piece to every query.
class QueryVisitor {
 public:
  QueryVisitor(IniQuery* queries, QueryState* states, size_t count)
      : queries_(queries), states_(states), count_(count), probe_(ProbeFor(queries, states, count)) {}

  bool WantsEveryPiece() const { return insideCount_ > 0; }
  BracketProbe Probe() const { return probe_; }

  // Outside every section read, a header matters only when it may open one.
  bool MayOpen(std::string_view text) const {
    for (size_t i = 0; i < count_; ++i) {
      const QueryState& state = states_[i];
      if (!state.asking) continue;
      if (queries_[i].kind == IniQueryKind::kSectionNames || state.sectionName.MayStartAt(text)) return true;
    }
    return false;
  }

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
    insideCount_ = 0;
    for (size_t i = 0; i < count_; ++i) {
      QueryState& state = states_[i];
      if (!state.asking) continue;
      if (queries_[i].kind == IniQueryKind::kSectionNames) {
        AddName(queries_[i], state, info.name);
        continue;
      }
      // A header ends a section and may open another of the same name.
      state.inside = state.sectionName.MatchesTrimmed(info.name);
      if (state.inside) ++insideCount_;
    }
  }

  void OnKey(const LineInfo& info) {
    for (size_t i = 0; i < count_; ++i) {
      QueryState& state = states_[i];
      if (!state.inside) continue;
      if (queries_[i].kind == IniQueryKind::kKeyNames) {
        AddName(queries_[i], state, info.key);
      } else if (state.keyName.MatchesTrimmed(info.key)) {
        TakeValue(queries_[i], info.value);
      }
    }
  }

  static void AddName(IniQuery& query, QueryState& state, std::string_view name) {
    if (query.out == nullptr) {
      if (BufferOf(query) == nullptr) return;
      state.list = NameList(query.out, query.size);
    }
    state.list.Add(name);
  }

  // The last match wins: each one replaces what an earlier one left.
  static void TakeValue(IniQuery& query, std::string_view value) {
    if (BufferOf(query) == nullptr) return;
    query.count = static_cast<int32_t>(Unquote(query.out, CopyCut(query.out, query.size, value)));
  }

  IniQuery* queries_;
  QueryState* states_;
  size_t count_;
  BracketProbe probe_;
  size_t insideCount_ = 0;
};

// The query's default into its buffer, before the pass; the state it starts
// the pass with.
QueryState Prepare(IniQuery& query) {
  query.count = 0;
  query.listLength = 0;
  query.number = query.defaultNumber;
  query.refused = false;
  QueryState state;
  if (query.kind == IniQueryKind::kNumber) query.defaultValue = kNotFoundText;
  if (query.out != nullptr) CopyCut(query.out, query.size, query.defaultValue);
  const bool named =
      query.section != nullptr && (query.key != nullptr || query.kind == IniQueryKind::kKeyNames);
  state.asking = query.kind == IniQueryKind::kSectionNames || named;
  if (IsList(query) && query.out != nullptr) state.list = NameList(query.out, query.size);
  if (query.section != nullptr) state.sectionName = PreparedName(query.section);
  if (query.key != nullptr) state.keyName = PreparedName(query.key);
  return state;
}

// The integer read's rule: a missing, unreadable or empty value, or the
// sentinel itself, gives the default.
int32_t NumberOf(const IniQuery& query) {
  if (query.count == 0 || strcmp(query.out, kNotFoundText) == 0) return query.defaultNumber;
  return ParseNumber(query.out);
}

// What each query's read gives, from what the pass found.
void Finish(IniQuery& query, QueryState& state, OpenOutcome outcome) {
  if (!state.asking) return;
  switch (outcome) {
    case OpenOutcome::kMissing:
      query.count = static_cast<int32_t>(BoundedLength(query.defaultValue, query.size - 1));
      break;
    case OpenOutcome::kUnreadable:
      query.count = 0;
      break;
    case OpenOutcome::kOpened:
      if (IsList(query) && query.out != nullptr) {
        query.count = state.list.Finish();
        query.listLength = state.list.Length();
      }
      break;
  }
  if (query.kind == IniQueryKind::kNumber) query.number = NumberOf(query);
}

}  // namespace

void IniReadQueries(const char* path, IniQuery* queries, size_t count) {
  QueryState states[kMostIniQueries];
  if (count > kMostIniQueries) count = kMostIniQueries;
  SectionsWanted wanted;
  for (size_t i = 0; i < count; ++i) {
    states[i] = Prepare(queries[i]);
    if (!states[i].asking) continue;
    if (queries[i].kind == IniQueryKind::kSectionNames) wanted.everyHeader = true;
    wanted.Add(queries[i].section);
  }
  QueryVisitor visitor(queries, states, count);
  const OpenOutcome outcome = ScanThroughCache(path, kStreamTextMode, wanted, visitor);
  for (size_t i = 0; i < count; ++i) Finish(queries[i], states[i], outcome);
}

int32_t ScanReadString(const char* section, const char* key, const char* defaultValue, char* out,
                       uint32_t size, const char* path) {
  // Nothing fits in a buffer of no bytes, not even a terminator.
  if (defaultValue == nullptr || out == nullptr || path == nullptr || size == 0) return 0;
  IniQuery query;
  query.kind = section == nullptr ? IniQueryKind::kSectionNames
               : key == nullptr   ? IniQueryKind::kKeyNames
                                  : IniQueryKind::kValue;
  query.section = section;
  query.key = key;
  query.defaultValue = defaultValue;
  query.out = out;
  query.size = size;
  IniReadQueries(path, &query, 1);
  return query.count;
}

int32_t ScanReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (path == nullptr) return defaultValue;
  char buffer[kIniNumberBufferSize] = {};
  IniQuery query;
  query.kind = IniQueryKind::kNumber;
  query.section = section;
  query.key = key;
  query.out = buffer;
  query.size = sizeof(buffer);
  query.defaultNumber = defaultValue;
  IniReadQueries(path, &query, 1);
  return query.number;
}

}  // namespace vantor
