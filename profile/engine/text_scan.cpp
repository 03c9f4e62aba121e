#include "profile/engine/text_scan.h"

namespace vantor {

const char* PieceEnd(const char* begin, const char* end, bool atEnd, TextMode mode) {
  const size_t available = static_cast<size_t>(end - begin);
  const char* horizon = available < kPieceLookahead ? end : begin + kPieceLookahead;
  const char* lineFeed = FindByte(begin, horizon, '\n');
  if (lineFeed != horizon) {
    if (static_cast<size_t>(lineFeed - begin) + 1 <= kMaxPieceLength) return lineFeed + 1;
    // The line feed is the byte after kMaxPieceLength others: the piece is
    // whole only when a CR before it makes the pair one character.
    if (mode == TextMode::kCrt && lineFeed[-1] == '\r') return lineFeed + 1;
    return begin + kMaxPieceLength;
  }
  // No line feed in the bytes between: a line end in them would be one.
  if (available >= kPieceLookahead) return begin + kMaxPieceLength;
  return atEnd ? end : nullptr;
}

}  // namespace vantor
