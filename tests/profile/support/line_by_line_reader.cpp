// The engine's reads as they are defined: a line-by-line scan through the
// C runtime's text stream, fgets piece by piece, after the directory search
// of FileExists. The one-pass reads are compared with this definition; a
// test program links it in place of the engine's own two read entry points.
#include "profile/engine/ini_reader.h"

#include <string.h>

#include <string_view>

#include "profile/engine/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/ini_line.h"
#include "profile/engine/line_reader.h"

namespace vantor {
namespace {

// Copies `text`, cut to size - 1 characters, with its terminator; the
// length copied. `size` is at least 1.
uint32_t CopyCut(char* out, uint32_t size, std::string_view text) {
  const uint32_t length = text.size() < size ? static_cast<uint32_t>(text.size()) : size - 1;
  memcpy(out, text.data(), length);
  out[length] = '\0';
  return length;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Removes one pair of enclosing quotation marks or apostrophes.
uint32_t Unquote(char* out, uint32_t length) {
  if (length < 2 || !IsQuote(out[0]) || out[length - 1] != out[0]) return length;
  memmove(out, out + 1, length - 2);
  out[length - 2] = '\0';
  return length - 2;
}

// The list of the two list modes: every name with its terminator, and one
// more after the last. A name that does not fit whole is cut to fill the
// list, and nothing more is added after it.
class NameList {
 public:
  NameList(char* out, uint32_t size) : out_(out), room_(size) {}

  void Add(std::string_view name) {
    const int64_t needed = static_cast<int64_t>(name.size()) + 1;
    if (room_ > needed) {
      Put(name, name.size());
      count_ += needed;
      room_ -= needed;
    } else if (room_ - 2 >= 1) {
      const size_t cut = static_cast<size_t>(room_ - 2);
      Put(name, cut);
      count_ += static_cast<int64_t>(cut);
      room_ = 1;  // only the final terminator fits
    }
  }

  int32_t Finish() {
    out_[position_] = '\0';
    return static_cast<int32_t>(count_);
  }

 private:
  void Put(std::string_view name, size_t length) {
    memcpy(out_ + position_, name.data(), length);
    out_[position_ + length] = '\0';
    position_ += length + 1;
  }

  char* out_;
  size_t position_ = 0;
  int64_t room_;  // bytes left from position_ to the end of out_
  int64_t count_ = 0;
};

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
  FilePtr file = OpenForTextReading(path);
  if (!file) return 0;
  if (section == nullptr) return ReadSectionNames(file.get(), out, size);
  if (key == nullptr) return ReadKeyNames(file.get(), section, out, size);
  return ReadValue(file.get(), section, key, out, size);
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr || !FileExists(path)) return defaultValue;
  char buffer[kNumberBufferSize] = {};
  if (IniReadString(section, key, kNotFoundText, buffer, sizeof(buffer), path) == 0) return defaultValue;
  if (strcmp(buffer, kNotFoundText) == 0) return defaultValue;
  return ParseNumber(buffer);
}

}  // namespace vantor
