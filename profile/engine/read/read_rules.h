// What a read puts into the caller's buffer: cut copies, the one pair of
// quotes a value loses, and the lists of the two list modes with their count.
#pragma once

#include <stdint.h>

#include <string_view>

#include "core/bounded_text.h"  // CopyCut

namespace vantor {

// Removes one pair of enclosing quotation marks or apostrophes from the text
// of `length` characters in `out`; the new length.
uint32_t Unquote(char* out, uint32_t length);

// The list of the two list modes: every name with its terminator, and one
// more after the last. A name that does not fit whole is cut to fill the
// list, and nothing more is added after it.
class NameList {
 public:
  NameList() = default;
  NameList(char* out, uint32_t size) : out_(out), room_(size) {}

  void Add(std::string_view name);
  // Writes the final terminator; the count of the list.
  int32_t Finish();
  // The bytes written, the final terminator included, once finished.
  size_t Length() const { return position_ + 1; }

 private:
  void Put(std::string_view name, size_t length);

  char* out_ = nullptr;
  size_t position_ = 0;
  int64_t room_ = 0;  // bytes left from position_ to the end of out_
  int64_t count_ = 0;
};

}  // namespace vantor
