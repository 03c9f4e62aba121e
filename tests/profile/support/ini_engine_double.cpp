// A temporary stand-in for the INI engine, so that the profile service can be
// tested before the engine is part of the build (only then do
// profile/CMakeLists.txt link it into the DLL and tests/profile/CMakeLists.txt
// into the reader tests). It follows the engine's documented reading rules
// closely enough for the service's tests: headers, key lines, names matched
// with a-z folded and blanks trimmed, the last match wins, one pair of quotes
// removed, lists with their count, "NONE" as the integer reader's sentinel.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#include "profile/engine/ini_engine.h"

namespace vantor {
namespace {

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Folded(const std::string& text) {
  std::string folded = Trimmed(text);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

bool Matches(const std::string& a, const char* b) { return Folded(a) == Folded(b); }

struct Line {
  enum Kind { kOther, kHeader, kKey } kind = kOther;
  std::string name;  // section name or key
  std::string value;
  std::string text;  // as read, without its line feed
};

Line Classify(const std::string& text) {
  Line line;
  line.text = text;
  const size_t open = text.find('[');
  const size_t close = text.find(']');
  const size_t semicolon = text.find(';');
  const size_t equals = text.find('=');
  if (open != std::string::npos && close != std::string::npos && close > open &&
      (semicolon == std::string::npos || semicolon > close)) {
    line.kind = Line::kHeader;
    line.name = Trimmed(text.substr(open + 1, close - open - 1));
  } else if (equals != std::string::npos && (semicolon == std::string::npos || semicolon > equals)) {
    line.kind = Line::kKey;
    line.name = Trimmed(text.substr(0, equals));
    line.value = Trimmed(text.substr(equals + 1));
  }
  return line;
}

bool ReadLines(const char* path, std::vector<Line>& lines) {
  std::ifstream file(path);
  if (!file) return false;
  std::string text;
  while (std::getline(file, text)) lines.push_back(Classify(text));
  return true;
}

bool Exists(const char* path) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

// Checked before writing: a process with full rights (root under Wine) could
// otherwise write through the attribute, which the engine never does.
bool IsReadOnly(const char* path) {
#if defined(_WIN32)
  const DWORD attributes = ::GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct stat status;
  return stat(path, &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
#endif
}

void CopyCut(const std::string& text, char* out, uint32_t size) {
  const size_t length = text.size() < size ? text.size() : size - 1;
  memcpy(out, text.data(), length);
  out[length] = '\0';
}

int32_t AppendList(const std::vector<std::string>& names, char* out, uint32_t size) {
  char* position = out;
  int64_t room = size;
  int32_t count = 0;
  for (const std::string& name : names) {
    const int64_t n = static_cast<int64_t>(name.size()) + 1;
    if (room > n) {
      memcpy(position, name.c_str(), static_cast<size_t>(n));
      position += n;
      count += static_cast<int32_t>(n);
      room -= n;
    } else if (room - 2 >= 1) {
      memcpy(position, name.data(), static_cast<size_t>(room - 2));
      position += room - 2;
      *position++ = '\0';
      count += static_cast<int32_t>(room - 2);
      break;
    }
  }
  *position = '\0';
  return count;
}

}  // namespace

int32_t IniReadString(const char* section, const char* key, const char* defaultValue, char* out,
                      uint32_t size, const char* path) {
  if (defaultValue == nullptr || out == nullptr || path == nullptr || size == 0) return 0;
  CopyCut(defaultValue, out, size);
  if (!Exists(path)) return static_cast<int32_t>(strlen(out));
  std::vector<Line> lines;
  if (!ReadLines(path, lines)) return 0;
  std::vector<std::string> names;
  bool inside = false;
  int32_t result = 0;
  for (const Line& line : lines) {
    if (line.kind == Line::kHeader) {
      inside = section != nullptr && Matches(line.name, section);
      if (section == nullptr) names.push_back(line.name);
      continue;
    }
    if (!inside || line.kind != Line::kKey) continue;
    if (key == nullptr) {
      names.push_back(line.name);
    } else if (Matches(line.name, key)) {
      CopyCut(line.value, out, size);
      size_t length = strlen(out);
      if (length >= 2 && out[0] == out[length - 1] && (out[0] == '"' || out[0] == '\'')) {
        memmove(out, out + 1, length - 2);
        length -= 2;
        out[length] = '\0';
      }
      result = static_cast<int32_t>(length);
    }
  }
  if (section == nullptr || key == nullptr) return AppendList(names, out, size);
  return result;
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr || path == nullptr) return defaultValue;
  char text[4096] = {};
  if (IniReadString(section, key, "NONE", text, sizeof text, path) == 0) return defaultValue;
  if (strcmp(text, "NONE") == 0) return defaultValue;
  const int base = text[0] == '0' && text[1] == 'x' ? 16 : 10;
  return static_cast<int32_t>(strtoul(text, nullptr, base));
}

int IniWriteString(const char* section, const char* key, const char* value, const char* path) {
  if (section == nullptr || path == nullptr || IsReadOnly(path)) return 0;
  std::vector<Line> lines;
  if (Exists(path)) ReadLines(path, lines);
  std::vector<std::string> written;
  bool inside = false;
  bool done = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::kHeader) {
      // Leaving the matching section without having found the key: add it there.
      if (inside && !done && key != nullptr && value != nullptr) {
        written.push_back(std::string(key) + "=" + value);
        done = true;
      }
      inside = Matches(line.name, section);
      if (inside && key == nullptr) continue;  // the section goes
    } else if (inside && key == nullptr) {
      continue;
    } else if (inside && line.kind == Line::kKey && Matches(line.name, key)) {
      if (value != nullptr && !done) written.push_back(line.name + "=" + value);
      done = true;
      continue;
    }
    written.push_back(line.text);
  }
  if (!done && key != nullptr && value != nullptr) {
    if (!inside) written.push_back(std::string("[") + section + "]");
    written.push_back(std::string(key) + "=" + value);
  }
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) return 0;
  for (const std::string& text : written) file << text << '\n';
  file.close();
  return file.fail() ? 0 : 1;
}

}  // namespace vantor
