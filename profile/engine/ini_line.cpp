#include "profile/engine/ini_line.h"

namespace vantor {
namespace {

constexpr char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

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
  text.erase(begin + trimmed.size());
  text.erase(0, begin);
}

bool NamesMatch(std::string_view first, std::string_view second) {
  first = Trim(first);
  second = Trim(second);
  if (first.size() > kMaxNameLength || first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    if (FoldCase(first[i]) != FoldCase(second[i])) return false;
  }
  return true;
}

LineInfo ClassifyLine(std::string_view line) {
  LineInfo info;
  const size_t semicolon = line.find(';');
  const size_t open = line.find('[');
  const size_t close = line.find(']');
  if (open != std::string_view::npos && close != std::string_view::npos && open < close &&
      (semicolon == std::string_view::npos || semicolon > close)) {
    info.kind = LineKind::kHeader;
    info.name = Trim(line.substr(open + 1, close - open - 1));
    return info;
  }
  const size_t equals = line.find('=');
  if (equals != std::string_view::npos && (semicolon == std::string_view::npos || semicolon > equals)) {
    info.kind = LineKind::kKey;
    info.key = Trim(line.substr(0, equals));
    info.value = Trim(line.substr(equals + 1));
  }
  return info;
}

}  // namespace vantor
