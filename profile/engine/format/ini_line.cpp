#include "profile/engine/format/ini_line.h"

#include <stdint.h>

#include "profile/engine/format/byte_search.h"

namespace vantor {
void Trim(std::string& text) {
  std::string_view trimmed = Trim(std::string_view(text));
  const size_t begin = static_cast<size_t>(trimmed.data() - text.data());
  text.erase(begin + trimmed.size());
  text.erase(0, begin);
}

bool NamesMatch(std::string_view first, std::string_view second) {
  first = Trim(first);
  second = Trim(second);
  if (first.size() > kMaxNameLength || first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    if (FoldNameCase(first[i]) != FoldNameCase(second[i])) return false;
  }
  return true;
}

PreparedName::PreparedName(std::string_view name)
    : trimmed_(Trim(name)), usable_(trimmed_.size() <= kMaxNameLength) {}

bool PreparedName::SameFolded(std::string_view text) const {
  for (size_t i = 0; i < text.size(); ++i) {
    if (FoldNameCase(text[i]) != FoldNameCase(trimmed_[i])) return false;
  }
  return true;
}

namespace {

struct RuleByteTable {
  bool marks[256] = {};
  constexpr RuleByteTable() {
    marks[static_cast<uint8_t>(';')] = true;
    marks[static_cast<uint8_t>('[')] = true;
    marks[static_cast<uint8_t>(']')] = true;
    marks[static_cast<uint8_t>('=')] = true;
    marks[0] = true;
  }
};
constexpr RuleByteTable kRuleBytes;

}  // namespace

// One pass over the line for the first `;`, `[`, `]` and `=`. Nothing after
// the first `;` can make a header or a key line, and a `]` after a `[` with
// no `;` before them settles a header.
LineInfo ClassifyLine(std::string_view line, const char* readable, size_t* firstReturn) {
  constexpr size_t kNone = std::string_view::npos;
  size_t semicolon = kNone, open = kNone, close = kNone, equals = kNone;
  size_t length = line.size();
  const char* const begin = line.data();
  const char* const end = begin + length;
  if (readable == nullptr || readable < end) readable = end;
  // The rule bytes in order; true once nothing later can change the line's kind.
  auto settles = [&](size_t i) {
    const char c = begin[i];
    if (c == '\0') {
      length = i;
      return true;
    }
    if (c == ';') {
      semicolon = i;
      const size_t nul = line.find('\0', i);
      if (nul != kNone) length = nul;
      return true;
    }
    if (c == '[') {
      if (open == kNone) open = i;
    } else if (c == ']') {
      if (close == kNone) {
        close = i;
        if (open != kNone) return true;
      }
    } else if (equals == kNone) {
      equals = i;
    }
    return false;
  };
  if (readable == end && firstReturn == nullptr) {
    // A line on its own (as the reads classify them): a look at every byte,
    // which costs a short line less than setting up vector compares.
    for (size_t i = 0; i < length; ++i) {
      if (kRuleBytes.marks[static_cast<uint8_t>(begin[i])] && settles(i)) break;
    }
  } else if (length <= kMostMarkedBytes) {
    // Most lines are short: all their rule bytes, and their CRs, in one look.
    const ByteMarks marks = MarkRuleBytes(begin, end, readable);
    for (uint64_t rules = marks.rules; rules != 0 && !settles(static_cast<size_t>(__builtin_ctzll(rules)));
         rules &= rules - 1) {
    }
    if (firstReturn != nullptr) {
      *firstReturn = marks.returns != 0 ? static_cast<size_t>(__builtin_ctzll(marks.returns)) : kNone;
    }
  } else {
    for (const char* p = FindRuleByte(begin, end, readable);
         p != end && !settles(static_cast<size_t>(p - begin)); p = FindRuleByte(p + 1, end, readable)) {
    }
    if (firstReturn != nullptr) {
      const char* cr = FindByteIn(begin, end, readable, '\r');
      *firstReturn = cr != end ? static_cast<size_t>(cr - begin) : kNone;
    }
  }
  line = line.substr(0, length);
  LineInfo info;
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
