#include "profile/engine/write/profile_rewrite.h"

#include <string.h>

#include "profile/engine/format/byte_search.h"
#include "profile/engine/format/ini_line.h"

namespace vantor {
namespace {

enum class ChangeKind { kRemoveSection, kRemoveKey, kSetKey };

// After this many skims in a row that settle nothing, the piece scanner
// takes the next kStretchBytes (to a line end) at once.
constexpr int kMissesBeforeStretch = 4;
constexpr ptrdiff_t kStretchBytes = 4096;

ChangeKind KindOf(const ProfileChange& change) {
  if (change.key == nullptr) return ChangeKind::kRemoveSection;
  return change.value == nullptr ? ChangeKind::kRemoveKey : ChangeKind::kSetKey;
}

bool IsBlankAfterCarriageReturn(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A CR with more than blanks after it on the line: other programs end the
// line at the CR and read the rest as a line of its own, which the plain
// form would drop. A CR with only blanks after it is trimmed away with them.
// `cr`: the line's first CR, or null when it has none.
bool HidesALine(const char* cr, const char* end) {
  if (cr == nullptr) return false;
  if (end[-1] == '\n') --end;
  for (const char* p = cr + 1; p < end; ++p) {
    if (!IsBlankAfterCarriageReturn(*p)) return true;
  }
  return false;
}

// The pass over the stored text: a PieceScanner visitor that sees the first
// piece of every line and finds the rest of the line itself. The output is
// built from runs of stored bytes, cut only where a line's new form differs.
class Rewriter {
 public:
  Rewriter(const char* text, const char* textEnd, TextMode mode, const ProfileChange& change,
           std::string* out)
      : textEnd_(textEnd),
        mode_(mode),
        lineEnd_(WrittenLineEnd(mode)),
        change_(change),
        kind_(KindOf(change)),
        sectionName_(change.section),
        out_(out),
        runStart_(text) {
    if (change.key != nullptr) keyName_ = PreparedName(change.key);
  }

  // Passes over the lines from `p` on that the rewrite keeps as they are
  // and the change has no business with, many at a time: short lines with
  // the line end a written line has and no other CR that are a key line in
  // the plain form (one rule byte, an '=' with nothing blank around the key
  // and the value), a header in the plain form of a section the change does
  // not name, or a line of no meaning (a ';' first, or no rule byte). Any
  // other line goes to the piece scanner. Gives the start of the first line
  // not passed over.
  const char* Skim(const char* p) {
    while (textEnd_ - p >= static_cast<ptrdiff_t>(kChunkBytes) && MaySkim()) {
      const ChunkMarks marks = MarkChunk(p);
      size_t start = 0;
      for (uint64_t feeds = marks.feeds; feeds != 0; feeds &= feeds - 1) {
        const size_t end = static_cast<size_t>(__builtin_ctzll(feeds)) + 1;
        if (!SkimLine(p, start, end, marks)) return p + start;
        start = end;
      }
      if (start == 0) return p;  // a line longer than the chunk
      p += start;
    }
    return p;
  }

  bool WantsEveryPiece() const { return true; }
  BracketProbe Probe() const { return BracketProbe(); }
  bool MayOpen(std::string_view) const { return true; }

  void OnPiece(std::string_view piece) {
    if (refused_) return;
    const char* begin = piece.data();
    const char* pieceEnd = begin + piece.size();
    const char* end = pieceEnd;
    if (piece.back() != '\n') {
      end = FindByte(pieceEnd, textEnd_, '\n');
      if (end != textEnd_) ++end;
    }
    const bool pieced = end != pieceEnd;  // longer than one read piece: kept whole
    size_t firstReturn = std::string_view::npos;
    const LineInfo info = ClassifyLine(piece, textEnd_, &firstReturn);
    firstReturn_ = firstReturn != std::string_view::npos ? begin + firstReturn : nullptr;
    if (pieced && firstReturn_ == nullptr) {
      const char* cr = FindByte(pieceEnd, end, '\r');
      firstReturn_ = cr != end ? cr : nullptr;
    }
    if (info.kind == LineKind::kHeader) {
      OnHeader(begin, end, pieced, info);
    } else if (!inSection_) {
      Verbatim(begin, end);  // a loose line before the first header
    } else if (info.kind == LineKind::kKey) {
      OnKey(begin, end, pieced, info);
    } else if (skipping_) {
      Skip(begin, end);
    } else {
      Verbatim(begin, end);
    }
  }

  // After the pass: the change made at the end, if it is one, and the last
  // run copied.
  RewriteResult Finish() {
    if (refused_) return RewriteResult::kUnwritable;
    Flush(textEnd_);
    if (inFirstMatch_) insertAt_ = out_->size();
    if (done_) return out_->empty() ? RewriteResult::kWouldEmpty : RewriteResult::kRewritten;
    if (kind_ != ChangeKind::kSetKey) return RewriteResult::kNotFound;
    std::string added;
    if (matched_) {
      if (insertAt_ > 0 && (*out_)[insertAt_ - 1] != '\n') added.append(lineEnd_);
      AppendKeyLine(&added, change_.key, change_.value);
      out_->insert(insertAt_, added);
      return RewriteResult::kRewritten;
    }
    // A verbatim last line without a line end gets one, or the header would join it.
    if (!out_->empty() && out_->back() != '\n') out_->append(lineEnd_);
    out_->push_back('[');
    out_->append(change_.section);
    out_->push_back(']');
    out_->append(lineEnd_);
    AppendKeyLine(out_, change_.key, change_.value);
    return RewriteResult::kRewritten;
  }

 private:
  // No line of the section the scan is in is the change's business: not
  // one being removed, nor one where a key of the change's name is sought.
  bool MaySkim() const {
    return !refused_ && !skipping_ && !(inMatch_ && kind_ != ChangeKind::kRemoveSection && !done_);
  }

  // Passes over the line [start, end) of the chunk at `p`, which ends with a
  // line feed, when it is kept as it is and changes nothing the change
  // needs: a header only when it is in the plain form, names no section of
  // the change and ends no section a key is added to.
  bool SkimLine(const char* p, size_t start, size_t end, const ChunkMarks& marks) {
    const size_t lineEndLength = lineEnd_.size();
    if (end - start < lineEndLength) return false;
    const size_t contentEnd = end - lineEndLength;
    if (mode_ == TextMode::kCrt && p[contentEnd] != '\r') return false;  // a lone line feed gets a CR
    if ((marks.returns & BitsBetween(start, contentEnd)) != 0) return false;
    const uint64_t rules = marks.rules & BitsBetween(start, end);
    if (rules == 0) return true;
    const size_t first = static_cast<size_t>(__builtin_ctzll(rules));
    if (p[first] == ';') return true;  // nothing after it makes a header or a key line
    const uint64_t rest = rules & (rules - 1);
    if (p[first] == '[' && rest != 0 && (rest & (rest - 1)) == 0) {
      const size_t second = static_cast<size_t>(__builtin_ctzll(rest));
      if (first != start || second + 1 != contentEnd || p[second] != ']') return false;
      const std::string_view name(p + first + 1, second - first - 1);
      if (!name.empty() && (IsTrimmed(name.front()) || IsTrimmed(name.back()))) return false;
      if (inFirstMatch_ || sectionName_.MatchesTrimmed(name)) return false;
      inSection_ = true;
      inMatch_ = false;
      return true;
    }
    if (!inSection_) return p[first] != '[' && rest == 0;  // no header: kept as read
    if (rest != 0 || p[first] != '=') return false;
    // A key line: in the plain form when nothing around its key and value is trimmed.
    const bool keyPlain = first == start || (!IsTrimmed(p[start]) && !IsTrimmed(p[first - 1]));
    const bool valuePlain =
        first + 1 == contentEnd || (!IsTrimmed(p[first + 1]) && !IsTrimmed(p[contentEnd - 1]));
    return keyPlain && valuePlain;
  }

  // Bits start to end - 1 (end at most kChunkBytes).
  static uint64_t BitsBetween(size_t start, size_t end) {
    const uint64_t below = end >= kChunkBytes ? ~uint64_t{0} : (uint64_t{1} << end) - 1;
    return below & ~((uint64_t{1} << start) - 1);
  }

  void OnHeader(const char* begin, const char* end, bool pieced, const LineInfo& info) {
    if (HidesALine(firstReturn_, end)) {
      refused_ = true;
      return;
    }
    if (inFirstMatch_) {
      // The end of the first section of the name, where a key is added.
      Flush(begin);
      insertAt_ = out_->size();
      inFirstMatch_ = false;
    }
    inSection_ = true;
    skipping_ = false;
    inMatch_ = sectionName_.MatchesTrimmed(info.name);
    if (inMatch_ && !matched_) {
      matched_ = true;
      inFirstMatch_ = true;
      if (kind_ == ChangeKind::kRemoveSection) {
        skipping_ = true;
        inFirstMatch_ = false;
        done_ = true;
        Skip(begin, end);
        return;
      }
    }
    if (pieced) {
      Verbatim(begin, end);
      return;
    }
    // The name is a view of the stored line: where it starts right after
    // the line's '[' and ends right before its first ']', nothing was
    // trimmed from it.
    const size_t length = info.name.size() + 2 + lineEnd_.size();
    if (static_cast<size_t>(end - begin) == length && begin[0] == '[' && info.name.data() == begin + 1 &&
        begin[1 + info.name.size()] == ']' && EndsWithLineEnd(end)) {
      return;  // already in the plain form
    }
    Replace(begin, end);
    out_->push_back('[');
    out_->append(info.name);
    out_->push_back(']');
    out_->append(lineEnd_);
  }

  void OnKey(const char* begin, const char* end, bool pieced, const LineInfo& info) {
    if (HidesALine(firstReturn_, end)) {
      refused_ = true;
      return;
    }
    if (skipping_) {
      Skip(begin, end);
      return;
    }
    if (inMatch_ && !done_ && kind_ != ChangeKind::kRemoveSection && keyName_.MatchesTrimmed(info.key)) {
      done_ = true;
      if (kind_ == ChangeKind::kRemoveKey) {
        Skip(begin, end);
      } else {
        Replace(begin, end);
        AppendKeyLine(out_, info.key, change_.value);
      }
      return;
    }
    if (pieced) {
      Verbatim(begin, end);
      return;
    }
    // The key and value are views of the stored line: a key that starts it
    // and ends at its first '=', and a line no longer than the plain form,
    // leave nothing trimmed.
    const size_t keyLength = info.key.size();
    const size_t length = keyLength + 1 + info.value.size() + lineEnd_.size();
    if (static_cast<size_t>(end - begin) == length && info.key.data() == begin && begin[keyLength] == '=' &&
        EndsWithLineEnd(end)) {
      return;  // already in the plain form
    }
    Replace(begin, end);
    AppendKeyLine(out_, info.key, info.value);
  }

  // The line before `end` ends as the engine writes lines.
  bool EndsWithLineEnd(const char* end) const {
    return end[-1] == '\n' && (mode_ != TextMode::kCrt || end[-2] == '\r');
  }

  void AppendKeyLine(std::string* text, std::string_view key, std::string_view value) const {
    text->append(key);
    text->push_back('=');
    text->append(value);
    text->append(lineEnd_);
  }

  // A line kept as read: the text mode's write gives a lone line feed a CR.
  void Verbatim(const char* begin, const char* end) {
    if (mode_ != TextMode::kCrt || end[-1] != '\n' || (end - begin >= 2 && end[-2] == '\r')) return;
    Flush(end - 1);
    out_->append(lineEnd_);
    runStart_ = end;
  }

  // The line [begin, end) is written otherwise than stored: the run before
  // it is copied, and the next run starts after it.
  void Replace(const char* begin, const char* end) {
    Flush(begin);
    runStart_ = end;
  }
  void Skip(const char* begin, const char* end) { Replace(begin, end); }

  void Flush(const char* upTo) {
    out_->append(runStart_, static_cast<size_t>(upTo - runStart_));
    runStart_ = upTo;
  }

  const char* textEnd_;
  TextMode mode_;
  std::string_view lineEnd_;
  const ProfileChange& change_;
  ChangeKind kind_;
  PreparedName sectionName_;
  PreparedName keyName_;
  std::string* out_;
  const char* runStart_;
  const char* firstReturn_ = nullptr;  // of the current line
  size_t insertAt_ = 0;
  bool inSection_ = false;     // past the first header
  bool inMatch_ = false;       // in a section of the change's name
  bool matched_ = false;       // a section of that name was met
  bool inFirstMatch_ = false;  // in the first one, whose end takes an added key
  bool skipping_ = false;      // in the section being removed
  bool done_ = false;
  bool refused_ = false;
};

}  // namespace

RewriteResult RewriteProfile(std::string_view stored, TextMode mode, const ProfileChange& change,
                             std::string* out) {
  out->clear();
  if (change.section == nullptr) return RewriteResult::kNotFound;
  const char* begin = stored.data();
  const char* end = begin + stored.size();
  // A NUL byte could not be written back as read; text mode ends the text
  // at a Ctrl-Z, and what follows it would be lost.
  const char* textEnd = end;
  const char* mark =
      mode == TextMode::kCrt ? FindEitherByte(begin, end, '\0', kEndOfTextByte) : FindByte(begin, end, '\0');
  if (mark != end) {
    if (*mark == '\0' || mark + 1 != end) return RewriteResult::kUnwritable;
    textEnd = mark;
  }
  out->reserve(stored.size() + (change.key != nullptr ? strlen(change.key) : 0) +
               (change.value != nullptr ? strlen(change.value) : 0) + strlen(change.section) + 8);
  Rewriter rewriter(begin, textEnd, mode, change, out);
  PieceScanner scanner(mode);
  int misses = 0;  // skims in a row that settled no line
  for (const char* p = begin; p != textEnd;) {
    const char* skimmed = rewriter.Skim(p);
    misses = skimmed == p ? misses + 1 : 0;
    p = skimmed;
    if (p == textEnd) break;
    // The line the skim did not settle, through the piece scanner; where
    // lines are seldom settled (a file not in the plain form), a stretch.
    const char* from = p;
    if (misses >= kMissesBeforeStretch) from = textEnd - p > kStretchBytes ? p + kStretchBytes : textEnd;
    const char* feed = FindByte(from, textEnd, '\n');
    const char* lineEnd = feed != textEnd ? feed + 1 : textEnd;
    scanner.Scan(p, lineEnd, lineEnd == textEnd, rewriter);
    p = lineEnd;
  }
  return rewriter.Finish();
}

}  // namespace vantor
