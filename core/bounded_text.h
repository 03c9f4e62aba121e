// Text in fixed buffers: lengths that never read past a bound, copies cut to
// a caller's buffer, and paths composed whole or not at all. Platform-neutral.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string_view>

namespace vantor {

// The length of `text` up to its terminator, at most `limit`; reads no byte
// past either, so a field that lacks its terminator is safe.
inline size_t BoundedLength(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// The text in `buffer` up to its terminator, or all `capacity` characters
// when it has none.
inline std::string_view BoundedText(const char* buffer, size_t capacity) {
  return std::string_view(buffer, BoundedLength(buffer, capacity));
}

// Copies `text`, cut to size - 1 characters, with its terminator; the length
// copied. `size` is at least 1.
inline uint32_t CopyCut(char* out, uint32_t size, std::string_view text) {
  const uint32_t length = text.size() < size ? static_cast<uint32_t>(text.size()) : size - 1;
  memcpy(out, text.data(), length);
  out[length] = '\0';
  return length;
}

// The same for a C string, of which no more is read than fits.
inline uint32_t CopyCutString(char* out, uint32_t size, const char* text) {
  return CopyCut(out, size, BoundedText(text, size - 1));
}

// Writes the parts one after another and a terminator into `out`, which
// holds `capacity` characters, and gives true. When they do not fit it gives
// false and leaves `out` as it was: a cut path would name another file. No
// part may lie inside `out`.
inline bool ComposePath(char* out, size_t capacity, std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (length >= capacity) return false;  // the terminator needs one more
  char* next = out;
  for (std::string_view part : parts) {
    if (part.empty()) continue;  // an empty view may have no data at all
    memcpy(next, part.data(), part.size());
    next += part.size();
  }
  *next = '\0';
  return true;
}

constexpr char kPathSeparator = '\\';

// The directory of a path: everything before its last backslash, without it.
// False when the path has no backslash (`directory` is then left alone).
inline bool PathDirectory(std::string_view path, std::string_view* directory) {
  const size_t separator = path.rfind(kPathSeparator);
  if (separator == std::string_view::npos) return false;
  *directory = path.substr(0, separator);
  return true;
}

}  // namespace vantor
