// The process's one large window for bulk scans of files: held by one scan
// at a time, so that it takes nothing from the heap and no more stack.
// Under Wine each ReadFile costs a few microseconds, so a large file read in
// the stack's chunks pays for every one of them.
#pragma once

#include <stddef.h>

#include "profile/engine/format/text_scan.h"

namespace vantor {

// The bytes one read takes from the file at a time through the large window,
// and the window's size with the carry of an unfinished piece.
constexpr size_t kLargeScanChunkSize = 256u << 10;
constexpr size_t kLargeScanWindowSize = kPieceLookahead + kLargeScanChunkSize;

// Takes the large window if no other scan holds it; gives it back on
// destruction.
class LargeScanWindow {
 public:
  LargeScanWindow();
  ~LargeScanWindow();
  LargeScanWindow(const LargeScanWindow&) = delete;
  LargeScanWindow& operator=(const LargeScanWindow&) = delete;

  // The window of kLargeScanWindowSize bytes, or null while another scan
  // holds it.
  char* Data() const { return data_; }

 private:
  char* data_ = nullptr;
};

}  // namespace vantor
