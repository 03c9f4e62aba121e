/*
 * Decides what one line of an INI file is and compares names as the engine does. ClassifyLine
 * finds the special characters in one pass and returns trimmed views into the line, so the line
 * must outlive them. Before a write, the same classification checks that the new lines would be
 * read back under the names asked for.
 */
#include "profile/engine/ini_line.h"

#include <stdint.h>

namespace vantor {
std::string_view TrimLeft(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsTrimmed(text[begin])) ++begin;
  return text.substr(begin);
}

std::string_view TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

void Trim(std::string& text) {
  std::string_view trimmed = Trim(std::string_view(text));
  const size_t begin = static_cast<size_t>(trimmed.data() - text.data());
  // The end goes first, while begin still counts from the untouched start. In two spaces, "ab" and
  // one space, begin is 2: erasing from 4 and then the first 2 leaves "ab".
  text.erase(begin + trimmed.size());
  text.erase(0, begin);
}

bool NamesMatch(std::string_view first, std::string_view second) {
  first = Trim(first);
  second = Trim(second);
  // A name over the limit matches nothing, not even itself.
  if (first.size() > kMaxNameLength || first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    if (FoldNameCase(first[i]) != FoldNameCase(second[i])) return false;
  }
  return true;
}

PreparedName::PreparedName(std::string_view name)
    : trimmed_(Trim(name)), usable_(trimmed_.size() <= kMaxNameLength) {}

// The caller compares lengths first: a longer text would read past trimmed_, and a shorter one
// would match as a mere prefix.
bool PreparedName::SameFolded(std::string_view text) const {
  for (size_t i = 0; i < text.size(); ++i) {
    if (FoldNameCase(text[i]) != FoldNameCase(trimmed_[i])) return false;
  }
  return true;
}

namespace {

// The bytes the classification looks for.
enum : uint8_t { kPlain = 0, kSemicolon, kOpen, kClose, kEquals, kNul };

struct SpecialTable {
  // Indexed by the unsigned byte, since a plain char may be negative; entries not set below stay
  // kPlain.
  uint8_t kinds[256] = {};
  constexpr SpecialTable() {
    kinds[static_cast<uint8_t>(';')] = kSemicolon;
    kinds[static_cast<uint8_t>('[')] = kOpen;
    kinds[static_cast<uint8_t>(']')] = kClose;
    kinds[static_cast<uint8_t>('=')] = kEquals;
    kinds[0] = kNul;
  }
};
constexpr SpecialTable kSpecials;

}  // namespace

// One pass over the line for the first `;`, `[`, `]` and `=`. Nothing after
// the first `;` can make a header or a key line, and a `]` after a `[` with
// no `;` before them settles a header.
LineInfo ClassifyLine(std::string_view line) {
  constexpr size_t kNone = std::string_view::npos;
  size_t semicolon = kNone, open = kNone, close = kNone, equals = kNone;
  size_t length = line.size();
  for (size_t i = 0; i < length; ++i) {
    const uint8_t kind = kSpecials.kinds[static_cast<uint8_t>(line[i])];
    if (kind == kPlain) continue;
    if (kind == kNul) {
      length = i;
      break;
    }
    if (kind == kSemicolon) {
      semicolon = i;
      // The scan ends here, yet a later NUL still cuts the value, which may contain semicolons:
      // a=b;c gives the value b;c.
      const size_t nul = line.find('\0', i);
      if (nul != kNone) length = nul;
      break;
    }
    if (kind == kOpen) {
      if (open == kNone) open = i;
    } else if (kind == kClose) {
      if (close == kNone) {
        close = i;
        if (open != kNone) break;
      }
    } else if (equals == kNone) {
      equals = i;
    }
  }
  line = line.substr(0, length);
  LineInfo info;
  // A header wins over a key, even behind an equals sign: a=[b] is the header b, while a=;[b] is
  // the key a.
  if (open != kNone && close != kNone && open < close && (semicolon == kNone || semicolon > close)) {
    info.kind = LineKind::kHeader;
    info.name = Trim(line.substr(open + 1, close - open - 1));
    return info;
  }
  if (equals != kNone && (semicolon == kNone || semicolon > equals)) {
    info.kind = LineKind::kKey;
    info.key = Trim(line.substr(0, equals));
    info.value = Trim(line.substr(equals + 1));
  }
  return info;
}

// A section a]b would come back as a, and the value [b] would turn its line into a header; both
// give false. A null value writes no key line, so only the section is checked.
bool WrittenLinesReadBack(const char* section, const char* key, const char* value) {
  if (section != nullptr) {
    const std::string header = "[" + std::string(section) + "]\n";
    const LineInfo info = ClassifyLine(header);
    if (info.kind != LineKind::kHeader || !NamesMatch(info.name, section)) return false;
  }
  if (key != nullptr && value != nullptr) {
    const std::string line = std::string(key) + "=" + value + "\n";
    const LineInfo info = ClassifyLine(line);
    if (info.kind != LineKind::kKey || !NamesMatch(info.key, key)) return false;
  }
  return true;
}

}  // namespace vantor
