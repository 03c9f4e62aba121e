// Cuts the raw bytes of a profile file into the pieces that the engine's
// line reader (fgets into kLineBufferSize bytes, text mode) would give, without
// going through a stream: a reader reads the file in bulk and hands windows of
// it to a PieceScanner.
#pragma once

#include <stddef.h>

#include <string_view>

#include "profile/engine/format/byte_search.h"
#include "profile/engine/format/ini_line.h"

namespace vantor {

// How the bytes of a file become the text that the streams give.
enum class TextMode {
  kCrt,   // the C runtime's text mode: CR LF reads as LF, a lone CR stays, a Ctrl-Z ends the text
  kAsIs,  // every byte as stored, as POSIX streams read
};

#if defined(_WIN32)
constexpr TextMode kStreamTextMode = TextMode::kCrt;
#else
constexpr TextMode kStreamTextMode = TextMode::kAsIs;
#endif

// Ends the text in TextMode::kCrt.
constexpr char kEndOfTextByte = 0x1A;

// A window must hold this many bytes past the start of a piece (or the rest
// of the file) for the piece's end to be known.
constexpr size_t kPieceLookahead = kLineBufferSize;

// The first `c` in [begin, end), or the Ctrl-Z that ends the text before it
// in TextMode::kCrt, or `end`.
inline const char* FindOrEnd(const char* begin, const char* end, char c, TextMode mode) {
  return mode == TextMode::kCrt ? FindEitherByte(begin, end, c, kEndOfTextByte) : FindByte(begin, end, c);
}

// Where the piece that starts at `begin` ends, in [begin, end); null when the
// window is too short to tell and more of the file follows. `atEnd`: the
// window reaches the end of the file. In TextMode::kCrt a Ctrl-Z ends the
// text: the piece ends there and *textEnded is set.
const char* PieceEnd(const char* begin, const char* end, bool atEnd, TextMode mode, bool* textEnded);

// Hands the first piece of every line of the text to a visitor, in order:
// the line rules classify a line by its first piece and drop the rest of a
// line longer than one piece, up to its line feed. The text arrives in
// windows; the scanner keeps what it needs between them, and stops for good
// at a Ctrl-Z in TextMode::kCrt.
//
// Visitor: bool WantsEveryPiece() const; false lets lines that cannot be a
// section header be skipped unseen. While it is false, a line is looked at
// only when its first '[' passes the visitor's BracketProbe Probe() const
// and then bool MayOpen(std::string_view text), given the bytes after that
// '[' up to the window's end: false when that line can be no header the
// visitor reads (outside every section read, such a line changes nothing).
// void OnPiece(std::string_view piece), the piece as stored (a CR LF end
// kept, which the line rules trim like a line feed); ClassifyLine sees it up
// to its first NUL byte, as the line reader gives it.
class PieceScanner {
 public:
  explicit PieceScanner(TextMode mode) : mode_(mode) {}

  // Scans the window and gives the number of bytes consumed; when `atEnd`
  // or once the text has ended that is all of them, otherwise what is left
  // (less than kPieceLookahead bytes) must be passed again at the front of
  // the next window.
  template <typename Visitor>
  size_t Scan(const char* begin, const char* end, bool atEnd, Visitor& visitor) {
    const char* p = begin;
    while (p < end && !textEnded_) {
      if (inLineTail_) {
        p = SkipTail(p, end);
        continue;
      }
      if (!visitor.WantsEveryPiece()) {
        p = SkipToBracketLine(p, end, atEnd, visitor);
        if (p == nullptr || p == end) break;
        if (inLineTail_) continue;
      }
      const char* pieceEnd = PieceEnd(p, end, atEnd, mode_, &textEnded_);
      if (pieceEnd == nullptr) break;
      visitor.OnPiece(std::string_view(p, static_cast<size_t>(pieceEnd - p)));
      inLineTail_ = pieceEnd[-1] != '\n';
      p = pieceEnd;
    }
    if (p == nullptr || textEnded_) return static_cast<size_t>(end - begin);
    return static_cast<size_t>(p - begin);
  }

  // A Ctrl-Z ended the text (TextMode::kCrt): nothing after it counts.
  bool TextEnded() const { return textEnded_; }

 private:
  // Past the line feed that ends the current line, or to the window's end.
  const char* SkipTail(const char* p, const char* end) {
    const char* hit = FindOrEnd(p, end, '\n', mode_);
    if (hit == end) return end;
    if (*hit != '\n') {
      textEnded_ = true;
      return end;
    }
    inLineTail_ = false;
    return hit + 1;
  }

  // Only a line whose first piece holds a '[' can be a header, and only one
  // the visitor may read is looked at. Gives the start of the next such
  // line; or the start of the unfinished line the window ends in; or null
  // when the whole window is consumed. Sets inLineTail_ (and gives the '[')
  // when the first '[' lies in the tail of a long line.
  template <typename Visitor>
  const char* SkipToBracketLine(const char* p, const char* end, bool atEnd, const Visitor& visitor) {
    LineBracketSearch search;
    search.probe = visitor.Probe();
    search.stops = mode_ == TextMode::kCrt;
    search.stopByte = kEndOfTextByte;
    bool opened = false;  // p starts a line
    for (;;) {
      const char* bracket = FindLineBracket(p, end, search, &opened);
      if (bracket != end && *bracket != '[') {
        // The text ends before any further '[': nothing more can be a header.
        textEnded_ = true;
        return nullptr;
      }
      if (bracket == end) return SkipToWindowEnd(p, end, atEnd, opened);
      const char* lastFeed = FindLastByte(p, bracket, '\n');
      const char* lineStart = lastFeed != nullptr ? lastFeed + 1 : p;
      if (static_cast<size_t>(bracket - lineStart) >= kMaxPieceLength) {
        inLineTail_ = true;
        return bracket;
      }
      if (visitor.MayOpen(std::string_view(bracket + 1, static_cast<size_t>(end - bracket - 1))))
        return lineStart;
      // Most headers of a large file name other sections: passed over, with
      // the rest of their line, unclassified.
      p = bracket + 1;
      opened = true;
    }
  }

  // No line from p on opens a header the visitor reads before the window's
  // end: all is consumed but an unfinished line that may still do so.
  const char* SkipToWindowEnd(const char* p, const char* end, bool atEnd, bool opened) {
    const char* lastFeed = FindLastByte(p, end, '\n');
    if (lastFeed != nullptr) p = lastFeed + 1;
    // A first piece that is complete without a '[' is no header either, nor
    // is a line whose first '[' was passed over.
    if (atEnd || opened || static_cast<size_t>(end - p) >= kMaxPieceLength) {
      inLineTail_ = !atEnd;
      return nullptr;
    }
    return p;
  }

  TextMode mode_;
  bool inLineTail_ = false;  // the rest of a line whose first piece was seen
  bool textEnded_ = false;
};

}  // namespace vantor
