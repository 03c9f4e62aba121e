#include "profile/engine/format/text_scan.h"

namespace vantor {

const char* PieceEnd(const char* begin, const char* end, bool atEnd, TextMode mode, bool* textEnded) {
  const size_t available = static_cast<size_t>(end - begin);
  const char* horizon = available < kPieceLookahead ? end : begin + kPieceLookahead;
  const char* hit = FindOrEnd(begin, horizon, '\n', mode);
  if (hit != horizon && *hit != '\n') {
    // The text ends within kPieceLookahead - 1 bytes: the rest is one piece.
    *textEnded = true;
    return hit == begin ? nullptr : hit;
  }
  if (hit != horizon) {
    if (static_cast<size_t>(hit - begin) + 1 <= kMaxPieceLength) return hit + 1;
    // The line feed is the byte after kMaxPieceLength others: the piece is
    // whole only when a CR before it makes the pair one character.
    if (mode == TextMode::kCrt && hit[-1] == '\r') return hit + 1;
    return begin + kMaxPieceLength;
  }
  // No line feed in the bytes between: a line end in them would be one.
  if (available >= kPieceLookahead) return begin + kMaxPieceLength;
  return atEnd ? end : nullptr;
}

}  // namespace vantor
