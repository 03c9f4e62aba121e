#include "profile/engine/profile_rewrite.h"

#include <string.h>

#include "profile/engine/byte_search.h"
#include "profile/engine/ini_line.h"

namespace vantor {
namespace {

enum class ChangeKind { kRemoveSection, kRemoveKey, kSetKey };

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
  Rewriter(const char* textEnd, TextMode mode, const ProfileChange& change, std::string* out)
      : textEnd_(textEnd),
        mode_(mode),
        lineEnd_(WrittenLineEnd(mode)),
        change_(change),
        kind_(KindOf(change)),
        sectionName_(change.section),
        out_(out) {
    if (change.key != nullptr) keyName_ = PreparedName(change.key);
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
    if (runStart_ == nullptr) runStart_ = begin;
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
    if (runStart_ != nullptr) Flush(textEnd_);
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
  const char* runStart_ = nullptr;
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
  Rewriter rewriter(textEnd, mode, change, out);
  PieceScanner scanner(mode);
  scanner.Scan(begin, textEnd, true, rewriter);
  return rewriter.Finish();
}

}  // namespace vantor
