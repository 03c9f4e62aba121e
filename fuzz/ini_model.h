// An independent model of the profile file format for the fuzz targets: the
// line rules, the reads and the writes written out plainly from the format's
// definition, over files of short lines (no line reaches a read piece's
// limit, which the fuzzers' input size keeps true).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fuzz/fuzz_require.h"

#include <optional>
#include <string>
#include <vector>

namespace ini_model {

constexpr size_t kMaxName = 4095;

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

inline bool Match(const std::string& a, const std::string& b) {
  auto fold = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return Trim(s);
  };
  const std::string x = fold(a), y = fold(b);
  return x.size() <= kMaxName && y.size() <= kMaxName && x == y;
}

enum class Kind { kOther, kHeader, kKey };

struct Line {
  Kind kind = Kind::kOther;
  std::string raw;   // as read, line feed included
  std::string name;  // header
  std::string key, value;
};

inline Line Classify(const std::string& raw) {
  Line line;
  line.raw = raw;
  const size_t open = raw.find('['), close = raw.find(']'), semi = raw.find(';'), eq = raw.find('=');
  if (open != std::string::npos && close != std::string::npos && close > open &&
      (semi == std::string::npos || semi > close)) {
    line.kind = Kind::kHeader;
    line.name = Trim(raw.substr(open + 1, close - open - 1));
  } else if (eq != std::string::npos && (semi == std::string::npos || semi > eq)) {
    line.kind = Kind::kKey;
    line.key = Trim(raw.substr(0, eq));
    line.value = Trim(raw.substr(eq + 1));
  }
  return line;
}

inline std::vector<Line> Parse(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(Classify(text.substr(start, end - start)));
    start = end;
  }
  return lines;
}

// The value a read finds: the last matching key line of every matching
// section; nullopt when there is none.
inline std::optional<std::string> Find(const std::vector<Line>& lines, const std::string& section,
                                       const std::string& key) {
  std::optional<std::string> found;
  bool inside = false;
  for (const Line& line : lines) {
    if (line.kind == Kind::kHeader) {
      inside = Match(line.name, section);
    } else if (inside && line.kind == Kind::kKey && Match(line.key, key)) {
      found = line.value;
    }
  }
  return found;
}

// What a value read leaves in a buffer of `size` and returns.
inline std::pair<std::string, int32_t> ReadOut(const std::optional<std::string>& found,
                                               const std::string& defaultValue, uint32_t size) {
  if (!found) return {defaultValue.substr(0, size - 1), 0};
  std::string text = found->substr(0, size - 1);
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\'')) {
    text = text.substr(1, text.size() - 2);
  }
  return {text, static_cast<int32_t>(text.size())};
}

// The list of names with the accounting of the list reads: the bytes of
// `out` up to and with the final terminator, and the count.
inline std::pair<std::string, int32_t> List(const std::vector<std::string>& names, uint32_t size) {
  std::string out;
  int32_t count = 0;
  int64_t room = size;
  for (const std::string& name : names) {
    const int64_t n = static_cast<int64_t>(name.size()) + 1;
    if (room > n) {
      out += name;
      out += '\0';
      count += static_cast<int32_t>(n);
      room -= n;
    } else if (room - 2 >= 1) {
      out += name.substr(0, static_cast<size_t>(room - 2));
      out += '\0';
      count += static_cast<int32_t>(room - 2);
      break;
    }
  }
  out += '\0';
  return {out, count};
}

inline std::vector<std::string> SectionNames(const std::vector<Line>& lines) {
  std::vector<std::string> names;
  for (const Line& line : lines) {
    if (line.kind == Kind::kHeader) names.push_back(line.name);
  }
  return names;
}

inline std::vector<std::string> KeyNames(const std::vector<Line>& lines, const std::string& section) {
  std::vector<std::string> names;
  bool inside = false;
  for (const Line& line : lines) {
    if (line.kind == Kind::kHeader) {
      inside = Match(line.name, section);
    } else if (inside && line.kind == Kind::kKey) {
      names.push_back(line.key);
    }
  }
  return names;
}

// The text a write makes of the lines: headers and key lines in their plain
// form, every other line byte for byte. A line that lacked its line end gets
// one when another line follows it, so that nothing joins it.
inline std::string Render(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (line.kind == Kind::kHeader) {
      text += "[" + line.name + "]\n";
    } else if (line.kind == Kind::kKey && !line.raw.empty()) {
      text += line.key + "=" + line.value + "\n";
    } else {
      text += line.raw;
    }
  }
  return text;
}

// Applies a write to the lines as the format defines it; false when the
// write changes nothing (and so must return 0). Loose lines before the first
// header keep their kind, whatever they look like.
inline bool Apply(std::vector<Line>& lines, const std::string& section, const char* key, const char* value) {
  // Lines before the first header are loose and written back verbatim.
  size_t first = 0;
  while (first < lines.size() && lines[first].kind != Kind::kHeader) lines[first++].kind = Kind::kOther;
  auto sectionEnd = [&](size_t header) {
    size_t end = header + 1;
    while (end < lines.size() && lines[end].kind != Kind::kHeader) ++end;
    return end;
  };
  if (key == nullptr) {
    for (size_t i = first; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::kHeader && Match(lines[i].name, section)) {
        lines.erase(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(sectionEnd(i)));
        return !lines.empty();
      }
    }
    return false;
  }
  bool inside = false;
  for (size_t i = first; i < lines.size(); ++i) {
    if (lines[i].kind == Kind::kHeader) {
      inside = Match(lines[i].name, section);
    } else if (inside && lines[i].kind == Kind::kKey && Match(lines[i].key, key)) {
      if (value == nullptr) {
        lines.erase(lines.begin() + static_cast<long>(i));
      } else {
        lines[i].value = value;
      }
      return true;
    }
  }
  if (value == nullptr) return false;
  Line added;
  added.kind = Kind::kKey;
  added.key = key;
  added.value = value;
  added.raw = "-";  // rendered in the plain form
  for (size_t i = first; i < lines.size(); ++i) {
    if (lines[i].kind == Kind::kHeader && Match(lines[i].name, section)) {
      lines.insert(lines.begin() + static_cast<long>(sectionEnd(i)), added);
      return true;
    }
  }
  Line header;
  header.kind = Kind::kHeader;
  header.name = section;  // a new section's name is written as passed
  lines.push_back(header);
  lines.push_back(added);
  return true;
}

// A file of the fuzzer's own, in a directory made for this process.
class ScratchFile {
 public:
  ScratchFile() {
    // A memory file system where there is one: every input is a file write.
    const char* base = getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    directory_ = std::string(base) + "/vantor-fuzz-XXXXXX";
    FUZZ_REQUIRE(mkdtemp(directory_.data()) != nullptr);
    path_ = directory_ + "/profile.ini";
  }
  ~ScratchFile() {
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  const char* Path() const { return path_.c_str(); }
  void Write(const std::string& text) const {
    FILE* file = fopen(path_.c_str(), "wb");
    FUZZ_REQUIRE(file != nullptr);
    FUZZ_REQUIRE(fwrite(text.data(), 1, text.size(), file) == text.size());
    FUZZ_REQUIRE(fclose(file) == 0);
  }
  std::string Read() const {
    std::string text;
    FILE* file = fopen(path_.c_str(), "rb");
    FUZZ_REQUIRE(file != nullptr);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    return text;
  }
  void Remove() const { unlink(path_.c_str()); }

 private:
  std::string directory_;
  std::string path_;
};

// The fuzz target's one scratch file, made on first use.
inline ScratchFile& Scratch() {
  static ScratchFile file;
  return file;
}

// Takes length-prefixed pieces off the front of the fuzzer's input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // A text of up to `limit` bytes, cut at its first NUL as a C string is.
  std::string Text(size_t limit) {
    const size_t length = Byte() % (limit + 1);
    std::string text = Take(length);
    return text.substr(0, strnlen(text.c_str(), text.size()));
  }
  std::string Take(size_t length) {
    if (length > size_) length = size_;
    std::string text(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return text;
  }
  std::string Rest() { return Take(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace ini_model
