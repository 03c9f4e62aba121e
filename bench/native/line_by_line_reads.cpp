// The benchmark's baseline: the engine's reads as they are defined, a
// line-by-line scan through the C runtime's text stream with the engine's own
// line rules, fgets piece by piece, after the directory search of FileExists.
// The benchmark links it in place of the engine's own two read entry points.
// It shares the engine's buffer rules, since it measures the scan, not them;
// the tests compare against an oracle of their own that shares no code.
#include "profile/engine/format/ini_number.h"

#include <string.h>

#include <string_view>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
#include "support/line_reader.h"
#include "profile/engine/read/read_rules.h"

namespace vantor {
namespace {

// Calls `onKey` for every key line inside every section named `section`,
// in file order. A header ends a section and is itself looked at, so later
// sections of the same name are entered too. A line longer than one piece
// counts by its first piece; the rest of it is drained, as the writer's load
// does, so that a tail never poses as a line of its own.
template <typename OnKey>
void ForEachKeyLine(FILE* file, const char* section, OnKey onKey) {
  LineReader reader(file);
  bool inside = false;
  while (reader.Next()) {
    const LineInfo info = ClassifyLine(reader.piece());
    if (info.kind == LineKind::kHeader) {
      inside = NamesMatch(info.name, section);
    } else if (inside && info.kind == LineKind::kKey) {
      onKey(info);
    }
    reader.SkipRestOfLine();
  }
}

// The last matching key line wins.
int32_t ReadValue(FILE* file, const char* section, const char* key, char* out, uint32_t size) {
  uint32_t result = 0;
  ForEachKeyLine(file, section, [&](const LineInfo& info) {
    if (NamesMatch(info.key, key)) result = Unquote(out, CopyCut(out, size, info.value));
  });
  return static_cast<int32_t>(result);
}

int32_t ReadKeyNames(FILE* file, const char* section, char* out, uint32_t size) {
  NameList list(out, size);
  ForEachKeyLine(file, section, [&](const LineInfo& info) { list.Add(info.key); });
  return list.Finish();
}

int32_t ReadSectionNames(FILE* file, char* out, uint32_t size) {
  NameList list(out, size);
  LineReader reader(file);
  while (reader.Next()) {
    const LineInfo info = ClassifyLine(reader.piece());
    if (info.kind == LineKind::kHeader) list.Add(info.name);
    reader.SkipRestOfLine();
  }
  return list.Finish();
}

}  // namespace

int32_t IniReadString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size, const char* path) {
  // Nothing fits in a buffer of no bytes, not even a terminator.
  if (defaultValue == nullptr || out == nullptr || path == nullptr || size == 0) return 0;
  const uint32_t defaultLength = CopyCut(out, size, defaultValue);
  if (!FileExists(path)) return static_cast<int32_t>(defaultLength);
  FilePtr file(fopen(path, "rt"));
  if (!file) return 0;
  if (section == nullptr) return ReadSectionNames(file.get(), out, size);
  if (key == nullptr) return ReadKeyNames(file.get(), section, out, size);
  return ReadValue(file.get(), section, key, out, size);
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr || !FileExists(path)) return defaultValue;
  char buffer[kIniNumberBufferSize] = {};
  if (IniReadString(section, key, kNotFoundText, buffer, sizeof(buffer), path) == 0) return defaultValue;
  if (strcmp(buffer, kNotFoundText) == 0) return defaultValue;
  return ParseNumber(buffer);
}

}  // namespace vantor
