// The line rules of the profile file format: limits, trimming, name matching
// and the classification of one line (or one piece of an over-long line).
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace vantor {

// Lines are read into a buffer of this size, so one read yields at most
// kMaxPieceLength characters; a longer line arrives in several pieces.
constexpr size_t kLineBufferSize = 8192;
constexpr size_t kMaxPieceLength = kLineBufferSize - 1;
// The longest line a write produces, line end included.
constexpr size_t kMaxLineLength = kMaxPieceLength;
// The longest section name, key or value a caller may pass; a longer name
// matches nothing.
constexpr size_t kMaxNameLength = 4095;

// Only these four count as white space.
constexpr bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline std::string_view TrimLeft(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsTrimmed(text[begin])) ++begin;
  return text.substr(begin);
}

inline std::string_view TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return text.substr(0, end);
}

inline std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }
void Trim(std::string& text);

// Equal after trimming, with only the letters a to z folded to upper case.
// A name longer than kMaxNameLength after trimming matches nothing.
bool NamesMatch(std::string_view first, std::string_view second);

// Only the letters a to z are folded.
constexpr char FoldNameCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A caller's name trimmed once, for many NamesMatch tests against it.
class PreparedName {
 public:
  PreparedName() = default;
  explicit PreparedName(std::string_view name);
  // NamesMatch(text, name).
  bool Matches(std::string_view text) const { return MatchesTrimmed(Trim(text)); }
  // The same for a text that is trimmed already (as ClassifyLine gives them).
  // Names that differ mostly differ at their ends (numbered names), so the
  // last characters are compared first.
  bool MatchesTrimmed(std::string_view text) const {
    return usable_ && text.size() == trimmed_.size() &&
           (text.empty() || FoldNameCase(text.back()) == FoldNameCase(trimmed_.back())) && SameFolded(text);
  }
  // A name longer than kMaxNameLength: no header has it.
  bool MatchesNothing() const { return !usable_; }
  std::string_view Trimmed() const { return trimmed_; }
  // False only when a header whose '[' is followed by `text` (its bytes as
  // stored, to some point of the line or past it) cannot have this name:
  // with no blank before it, such a name starts right after the '['.
  bool MayStartAt(std::string_view text) const {
    if (!usable_) return false;
    const size_t length = trimmed_.size();
    if (length == 0 || text.size() < length || IsTrimmed(text[0])) return true;
    return FoldNameCase(text[length - 1]) == FoldNameCase(trimmed_.back()) &&
           SameFolded(text.substr(0, length));
  }

 private:
  bool SameFolded(std::string_view text) const;

  std::string_view trimmed_;
  bool usable_ = false;  // not longer than kMaxNameLength
};

enum class LineKind { kOther, kHeader, kKey };

// What one line says. The views point into the classified text and are
// already trimmed: `name` for a header, `key` and `value` for a key line.
struct LineInfo {
  LineKind kind = LineKind::kOther;
  std::string_view name;
  std::string_view key;
  std::string_view value;
};

// The header test comes first, so a key line whose value holds a bracketed
// name is a header; a semicolon before the first `[` or `=` makes a comment.
// The line ends at its first NUL byte, if it holds one. Bytes up to
// `readable` (when it lies past the line's end) may be read, not classified.
// `firstReturn`, when given, receives the place of the line's first CR
// (npos: none), found in the same look at a short line.
LineInfo ClassifyLine(std::string_view line, const char* readable = nullptr, size_t* firstReturn = nullptr);

// Whether the lines a write would make read back as what was written: the
// header of a new section of `name`, and the key line of `key` with `value`
// (null: no key line is written). A name holding `]` or `;`, a key holding
// `=` or `;`, or a key and value that together look like a header do not.
bool WrittenLinesReadBack(const char* section, const char* key, const char* value);

}  // namespace vantor
