// Reads a text stream the way the profile format defines lines: with fgets
// into a buffer of kReadPieceBufferSize bytes, so that a line longer than
// kReadPieceBufferSize - 1 characters arrives in pieces. The engine reads
// its files in bulk (profile/engine/format/text_scan.h); this is the definition
// that its tests hold it against, and the host tool's reader.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string_view>

namespace vantor {

constexpr size_t kReadPieceBufferSize = 8192;

class LineReader {
 public:
  explicit LineReader(FILE* file);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next piece; false at the end of the stream or on an error.
  bool Next();
  // Reads and drops the rest of the current line, so that the next piece
  // starts a line of its own.
  void SkipRestOfLine();

  // The piece up to its first NUL byte, line feed included when it has one.
  std::string_view piece() const { return std::string_view(buffer_, length_); }
  // The piece ends its line (with a line feed, also one past a NUL byte).
  bool EndsLine() const { return endsLine_; }
  // The piece held a NUL byte, so piece() is not all of it.
  bool HeldNul() const { return heldNul_; }
  // The stream reported a read error (as opposed to its end).
  bool Failed() const;

 private:
  void Examine();

  FILE* file_;
  size_t length_ = 0;
  bool heldNul_ = false;
  bool endsLine_ = false;
  // Every byte past the current terminator is kept non-zero, so the last
  // NUL in the buffer is the one fgets put there.
  char buffer_[kReadPieceBufferSize];
};

}  // namespace vantor
