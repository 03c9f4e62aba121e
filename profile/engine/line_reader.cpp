#include "profile/engine/line_reader.h"

#include <string.h>

namespace vantor {
namespace {

constexpr char kFiller = 1;

}  // namespace

LineReader::LineReader(FILE* file) : file_(file) { memset(buffer_, kFiller, sizeof(buffer_)); }

bool LineReader::Next() {
  // Restore the filler where the previous terminator stood.
  if (heldNul_) {
    memset(buffer_, kFiller, sizeof(buffer_));
  } else {
    buffer_[length_] = kFiller;
  }
  heldNul_ = false;
  length_ = 0;
  if (fgets(buffer_, static_cast<int>(sizeof(buffer_)), file_) == nullptr) {
    memset(buffer_, kFiller, sizeof(buffer_));  // undefined after a read error
    return false;
  }
  length_ = strlen(buffer_);
  FindNul();
  return true;
}

// fgets stops only at a line feed, a full buffer or the end of the stream;
// a shorter piece without a line feed is the last one or hides a NUL byte.
void LineReader::FindNul() {
  if (EndsLine() || length_ == kMaxPieceLength) return;
  const size_t rest = sizeof(buffer_) - length_ - 1;
  heldNul_ = memchr(buffer_ + length_ + 1, 0, rest) != nullptr;
}

bool LineReader::Failed() const { return ferror(file_) != 0; }

}  // namespace vantor
