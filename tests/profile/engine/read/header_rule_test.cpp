// The section-header rule is defined once, by ClassifyLine; every faster
// form that decides which lines a read looks at is derived from it. Each is
// held here against ClassifyLine on random lines: the rule as the format
// states it, the vector search that ClassifyLine walks, the name probe of
// the line search, a name's test of the bytes after a '[', and the hash of
// the cache's header index. A form may let through a line that is no header
// of the name; it must never pass over one that is.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "profile/engine/format/byte_search.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/read/read_cache.h"

namespace vantor {
namespace {

constexpr int kLines = 60000;
constexpr size_t kLongestLine = 40;
constexpr size_t kLongestLongLine = 150;  // past the one look at a short line

// Bytes the rules tell apart, with letters that fold and letters that do not.
std::string RandomText(std::mt19937& random, size_t length) {
  static const char kAlphabet[] = {'a', 'A', 'b', 'x', 'X',  ' ',  '\t',
                                   '[', ']', ';', '=', '\0', '\r', '\xe4'};
  std::string text;
  for (size_t i = 0; i < length; ++i) text += kAlphabet[random() % sizeof kAlphabet];
  return text;
}

// The rule as the format states it, with the line cut at its first NUL.
LineKind KindByTheRule(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  const size_t open = line.find('['), close = line.find(']'), semicolon = line.find(';'),
               equals = line.find('=');
  constexpr size_t kNone = std::string_view::npos;
  if (open != kNone && close != kNone && open < close && (semicolon == kNone || semicolon > close)) {
    return LineKind::kHeader;
  }
  if (equals != kNone && (semicolon == kNone || semicolon > equals)) return LineKind::kKey;
  return LineKind::kOther;
}

std::string_view NameByTheRule(std::string_view line) {
  const size_t open = line.find('[');
  return Trim(line.substr(open + 1, line.find(']') - open - 1));
}

TEST(HeaderRuleTest, ClassifyLineIsTheStatedRule) {
  std::mt19937 random(2812);
  for (int i = 0; i < kLines; ++i) {
    const size_t longest = i % 4 == 0 ? kLongestLongLine : kLongestLine;
    const std::string line = RandomText(random, random() % longest) + (random() % 2 ? "\n" : "");
    const LineInfo info = ClassifyLine(line);
    ASSERT_EQ(info.kind, KindByTheRule(line)) << line;
    if (info.kind == LineKind::kHeader) {
      ASSERT_EQ(info.name, NameByTheRule(line)) << line;
    }
    // Reading past the line's end, as a scan of a whole file lets it, changes nothing.
    const std::string padded = line + RandomText(random, 40);
    const LineInfo wide =
        ClassifyLine(std::string_view(padded.data(), line.size()), padded.data() + padded.size());
    ASSERT_EQ(wide.kind, info.kind) << line;
    ASSERT_EQ(wide.name, info.name) << line;
    ASSERT_EQ(wide.key, info.key) << line;
    ASSERT_EQ(wide.value, info.value) << line;
    // And the first CR, found in the same look.
    size_t firstReturn = 0;
    ClassifyLine(std::string_view(padded.data(), line.size()), padded.data() + padded.size(), &firstReturn);
    ASSERT_EQ(firstReturn, line.find('\r')) << line;
  }
}

// For a header of a name: the name's test of what follows the line's first
// '[' passes, the line search with the name in its probe stops at that '['
// (alone or after other lines), and the name hashes as the header's does.
TEST(HeaderRuleTest, EveryFasterFormLetsTheHeadersOfANameThrough) {
  std::mt19937 random(3128);
  int headers = 0;
  for (int i = 0; i < kLines; ++i) {
    const std::string line = RandomText(random, 1 + random() % kLongestLine) + "\n";
    const LineInfo info = ClassifyLine(line);
    if (info.kind != LineKind::kHeader) continue;
    // Names of this header in other spellings, and random ones.
    std::string name(info.name);
    for (char& c : name) {
      if (random() % 2 == 0) c = c == FoldNameCase(c) ? static_cast<char>(c | 0x20) : FoldNameCase(c);
    }
    if (random() % 3 == 0) name = " " + name + "\t";
    if (random() % 4 == 0) name = RandomText(random, 1 + random() % 3);
    if (!NamesMatch(info.name, name)) continue;
    ++headers;
    const size_t open = line.find('[');
    const PreparedName prepared(name);
    ASSERT_TRUE(prepared.MayStartAt(std::string_view(line).substr(open + 1))) << line << " / " << name;
    ASSERT_EQ(FoldedNameHash(info.name), FoldedNameHash(Trim(std::string_view(name))))
        << line << " / " << name;
    if (Trim(std::string_view(name)).empty())
      continue;  // an empty name lets every line through, and needs no probe
    LineBracketSearch search;
    search.probe.Add(Trim(std::string_view(name)));
    search.probe.Add("zz");
    const std::string before = "x[zq]\n[ab\n;[" + name + "]\n";
    for (const std::string& window : {line, before + line, before + line + "[y"}) {
      const char* begin = window.data();
      const char* end = begin + window.size();
      const char* expected = begin + window.rfind(line) + open;
      bool opened = false;
      const char* found = FindLineBracket(begin, end, search, &opened);
      // An earlier line may pass too; the search then goes on after it.
      while (found != end && found < expected) {
        opened = true;
        found = FindLineBracket(found + 1, end, search, &opened);
      }
      ASSERT_EQ(found, expected) << line << " / " << name;
      bool scalarOpened = false;
      const char* scalarFound = scalar::FindLineBracket(begin, end, search, &scalarOpened);
      while (scalarFound != end && scalarFound < expected) {
        scalarOpened = true;
        scalarFound = scalar::FindLineBracket(scalarFound + 1, end, search, &scalarOpened);
      }
      ASSERT_EQ(scalarFound, expected) << line << " / " << name;
    }
  }
  EXPECT_GT(headers, 1000);  // the random lines hold enough headers of the names to mean something
}

}  // namespace
}  // namespace vantor
