// One pass over a profile file that answers several reads at once: the file
// is opened once, read in bulk, cut into the pieces the line reader would
// give, and every piece is put to each query by the reader's rules (every
// section of the name is searched, the last matching key wins, lists are
// built in file order). The engine's reads are single queries; the profile
// service asks for the plain read, the encoded reads and the format markers
// together.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "profile/engine/bulk_file.h"
#include "profile/engine/ini_line.h"
#include "profile/engine/read_rules.h"
#include "profile/engine/text_scan.h"

namespace vantor {

enum class QueryKind {
  kValue,         // the value of `key` in the sections named `section`
  kKeyNames,      // the keys of the sections named `section`
  kSectionNames,  // every section name
};

// Gives a value query its buffer, holding the query's default, when the
// query first matches; null when there is none to give.
struct LazyBuffer {
  char* (*provide)(void* context) = nullptr;
  void* context = nullptr;
};

struct ScanQuery {
  QueryKind kind = QueryKind::kValue;
  const char* section = nullptr;
  const char* key = nullptr;
  // Holds the query's default before the scan. A value query may leave it
  // null and name a `lazy` source instead, so that a query that never
  // matches costs no buffer.
  char* out = nullptr;
  uint32_t size = 0;  // at least 1
  LazyBuffer lazy;

  // After the scan: the count the engine's read gives, and whether a lazy
  // buffer was refused (the query's matches are then lost).
  int32_t count = 0;
  bool bufferRefused = false;

  // Scan state.
  bool inside = false;
  NameList list;
  PreparedName sectionName, keyName;
};

// Answers every query in one pass over the file at `path`. The outcome tells
// a path that FileExists refuses and a file that cannot be opened from one
// that was read; only then do the counts mean anything. `mode`: how the
// file's bytes become text, TextMode::kCrt on Windows, where the engine's
// streams are the C runtime's text-mode streams.
OpenOutcome ScanFile(const char* path, ScanQuery* queries, size_t count, TextMode mode = kStreamTextMode);

// IniReadString and IniReadInt made in one pass each.
int32_t ScanReadString(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size,
                       const char* path);
int32_t ScanReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

}  // namespace vantor
