#include "support/line_reader.h"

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
  endsLine_ = false;
  length_ = 0;
  if (fgets(buffer_, static_cast<int>(sizeof(buffer_)), file_) == nullptr) {
    memset(buffer_, kFiller, sizeof(buffer_));  // undefined after a read error
    return false;
  }
  length_ = strlen(buffer_);
  Examine();
  return true;
}

void LineReader::SkipRestOfLine() {
  while (!endsLine_ && Next()) {
  }
}

// fgets stops only at a line feed, a full buffer or the end of the stream;
// a shorter piece without a line feed is the last one or hides a NUL byte.
void LineReader::Examine() {
  if (length_ > 0 && buffer_[length_ - 1] == '\n') {
    endsLine_ = true;
    return;
  }
  if (length_ == kReadPieceBufferSize - 1) return;
  size_t terminator = sizeof(buffer_) - 1;
  while (terminator > length_ && buffer_[terminator] != '\0') --terminator;
  heldNul_ = terminator > length_;
  endsLine_ = heldNul_ && buffer_[terminator - 1] == '\n';
}

bool LineReader::Failed() const { return ferror(file_) != 0; }

}  // namespace vantor
