// What the profile writer tests and their child process agree on.
#pragma once

#include <string>

namespace writer_test {

constexpr char kSection[] = "Writers";
constexpr char kHotKey[] = "hot";  // the key the hot readers read

// The two values the hot key takes in turn: long, so that a partial file shows.
constexpr size_t kHotLength = 400;
inline std::string HotValue(int turn) { return std::string(kHotLength, turn % 2 == 0 ? 'a' : 'b'); }
inline bool IsHotValue(const std::string& value) { return value == HotValue(0) || value == HotValue(1); }

inline std::string Key(int writer, int index) {
  return "k" + std::to_string(writer) + "-" + std::to_string(index);
}
inline std::string Value(int writer, int index) { return "v" + std::to_string(writer * 1000 + index); }

}  // namespace writer_test
