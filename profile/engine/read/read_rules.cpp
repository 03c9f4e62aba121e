#include "profile/engine/read/read_rules.h"

#include <string.h>

namespace vantor {
namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

uint32_t Unquote(char* out, uint32_t length) {
  if (length < 2 || !IsQuote(out[0]) || out[length - 1] != out[0]) return length;
  memmove(out, out + 1, length - 2);
  out[length - 2] = '\0';
  return length - 2;
}

void NameList::Add(std::string_view name) {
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

int32_t NameList::Finish() {
  out_[position_] = '\0';
  return static_cast<int32_t>(count_);
}

void NameList::Put(std::string_view name, size_t length) {
  memcpy(out_ + position_, name.data(), length);
  out_[position_ + length] = '\0';
  position_ += length + 1;
}

}  // namespace vantor
