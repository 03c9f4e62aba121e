// The engine's reads as they are defined, written out again from the format's
// rules and sharing no code with the engine: the file is taken through the C
// runtime's text stream, cut into lines, each line cut to its first read
// piece (the rest of an over-long line is drained, as the engine does) and to
// its first NUL byte, then classified and searched plainly. The one-pass reads
// are compared with this definition; a test program links it in place of the
// engine's own two read entry points.
#include "profile/engine/ini_engine.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace vantor {
namespace {

constexpr size_t kPieceCapacity = 8192;   // fgets' buffer: one read gives at most 8191 bytes
constexpr size_t kLongestName = 4095;     // a longer name matches nothing
constexpr uint32_t kNumberBuffer = 4096;  // the integer read's value buffer
constexpr char kSentinel[] = "NONE";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Folded(const std::string& text) {
  std::string folded = Trim(text);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

bool Match(const std::string& a, const std::string& b) {
  const std::string x = Folded(a);
  const std::string y = Folded(b);
  return x.size() <= kLongestName && y.size() <= kLongestName && x == y;
}

enum class Kind { kOther, kHeader, kKey };

struct Line {
  Kind kind = Kind::kOther;
  std::string name;  // a header's
  std::string key;
  std::string value;
};

Line Classify(const std::string& text) {
  Line line;
  const size_t open = text.find('[');
  const size_t close = text.find(']');
  const size_t semicolon = text.find(';');
  const size_t equals = text.find('=');
  if (open != std::string::npos && close != std::string::npos && close > open &&
      (semicolon == std::string::npos || semicolon > close)) {
    line.kind = Kind::kHeader;
    line.name = Trim(text.substr(open + 1, close - open - 1));
  } else if (equals != std::string::npos && (semicolon == std::string::npos || semicolon > equals)) {
    line.kind = Kind::kKey;
    line.key = Trim(text.substr(0, equals));
    line.value = Trim(text.substr(equals + 1));
  }
  return line;
}

bool Exists(const char* path) {
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  struct stat status;
  return stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
#endif
}

bool IsDiskFile(FILE* file) {
#ifdef _WIN32
  return ::GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

// The whole file as the text stream delivers it; nullopt when it cannot be
// opened.
std::optional<std::string> ReadText(const char* path) {
  FILE* file = fopen(path, "rt");
  if (file == nullptr) return std::nullopt;
  // A device is no file to read: nothing may wait on it.
  if (!IsDiskFile(file)) {
    fclose(file);
    return std::nullopt;
  }
  // Byte by byte, so the stream's own text-mode rules (line ends, the end
  // mark) apply exactly as they do to fgets.
  std::string text;
  for (int c = getc(file); c != EOF; c = getc(file)) text += static_cast<char>(c);
  fclose(file);
  return text;
}

// Each line as a read sees it: its first piece, line feed included when it
// fits, up to its first NUL byte.
std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string piece = text.substr(start, std::min(end - start, kPieceCapacity - 1));
    piece = piece.substr(0, strnlen(piece.c_str(), piece.size()));
    lines.push_back(Classify(piece));
    start = end;
  }
  return lines;
}

// Every key line of every section named `section`, in file order.
std::vector<const Line*> KeysOf(const std::vector<Line>& lines, const char* section) {
  std::vector<const Line*> keys;
  bool inside = false;
  for (const Line& line : lines) {
    if (line.kind == Kind::kHeader) {
      inside = Match(line.name, section);
    } else if (inside && line.kind == Kind::kKey) {
      keys.push_back(&line);
    }
  }
  return keys;
}

int32_t PutCut(const std::string& text, char* out, uint32_t size) {
  const std::string cut = text.substr(0, size - 1);
  memcpy(out, cut.c_str(), cut.size() + 1);
  return static_cast<int32_t>(cut.size());
}

// The value cut to the buffer, then one pair of enclosing quotes taken off
// by moving the text left over the opening mark.
int32_t PutValue(const std::string& value, char* out, uint32_t size) {
  const int32_t length = PutCut(value, out, size);
  if (length < 2 || (out[0] != '"' && out[0] != '\'') || out[length - 1] != out[0]) return length;
  memmove(out, out + 1, static_cast<size_t>(length) - 2);
  out[length - 2] = '\0';
  return length - 2;
}

// Names, each with its terminator, one more terminator after the last; a
// name that does not fit whole is cut to fill the list, and ends it.
int32_t PutList(const std::vector<std::string>& names, char* out, uint32_t size) {
  std::string list;
  int64_t room = size;
  int32_t count = 0;
  for (const std::string& name : names) {
    const int64_t needed = static_cast<int64_t>(name.size()) + 1;
    if (room > needed) {
      list += name;
      list += '\0';
      count += static_cast<int32_t>(needed);
      room -= needed;
    } else if (room - 2 >= 1) {
      list.append(name, 0, static_cast<size_t>(room - 2));
      list += '\0';
      count += static_cast<int32_t>(room - 2);
      break;
    }
  }
  list += '\0';
  memcpy(out, list.data(), list.size());
  return count;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// strtoul as the 32-bit system defines it (unsigned long has 32 bits there,
// whatever the build's own does): white space, a sign, "0x" in base 16, then
// digits; a magnitude past 32 bits gives all bits set, a minus sign negates.
uint32_t StrToUl32(const char* text, int base) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && DigitValue(text[2]) < 16)
    text += 2;
  uint64_t magnitude = 0;
  for (; DigitValue(*text) < base; ++text) {
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*text));
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

int32_t ParseNumber(const char* text) {
  const int base = text[0] == '0' && text[1] == 'x' ? 16 : 10;
  return static_cast<int32_t>(StrToUl32(text, base));
}

}  // namespace

int32_t IniReadString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size, const char* path) {
  // Nothing fits in a buffer of no bytes, not even a terminator.
  if (defaultValue == nullptr || out == nullptr || path == nullptr || size == 0) return 0;
  const int32_t defaultLength = PutCut(defaultValue, out, size);
  if (!Exists(path)) return defaultLength;
  const std::optional<std::string> text = ReadText(path);
  if (!text) return 0;
  const std::vector<Line> lines = Lines(*text);
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const Line& line : lines) {
      if (line.kind == Kind::kHeader) names.push_back(line.name);
    }
    return PutList(names, out, size);
  }
  const std::vector<const Line*> keys = KeysOf(lines, section);
  if (key == nullptr) {
    std::vector<std::string> names;
    for (const Line* line : keys) names.push_back(line->key);
    return PutList(names, out, size);
  }
  // Every match is copied in turn and the last one wins, so bytes that an
  // earlier, longer match left past the terminator stay as they were.
  int32_t result = 0;
  for (const Line* line : keys) {
    if (Match(line->key, key)) result = PutValue(line->value, out, size);
  }
  return result;
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr || path == nullptr || !Exists(path)) return defaultValue;
  char buffer[kNumberBuffer] = {};
  if (IniReadString(section, key, kSentinel, buffer, sizeof buffer, path) == 0) return defaultValue;
  if (strcmp(buffer, kSentinel) == 0) return defaultValue;
  return ParseNumber(buffer);
}

}  // namespace vantor
