#include "profile/engine/format/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace vantor {
namespace {

std::string RandomBytes(std::mt19937& random, size_t length) {
  // Mostly ordinary text, with line feeds, brackets and NUL bytes.
  static const char kAlphabet[] = "abc=; \r\n\n[]\0\x1A";
  std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
  std::string bytes(length, 'x');
  for (char& c : bytes) {
    if (random() % 4 == 0) c = kAlphabet[pick(random)];
  }
  return bytes;
}

TEST(ByteSearchTest, FindsTheFirstByteOrTheEnd) {
  const std::string text = "0123456789abcdef0123456789abcdefXYZ";
  const char* begin = text.data();
  const char* end = begin + text.size();
  EXPECT_EQ(FindByte(begin, end, 'X'), begin + 32);
  EXPECT_EQ(FindByte(begin, end, '0'), begin);
  EXPECT_EQ(FindByte(begin + 1, end, '0'), begin + 16);
  EXPECT_EQ(FindByte(begin, end, '!'), end);
  EXPECT_EQ(FindByte(begin, begin, '0'), begin);
}

TEST(ByteSearchTest, FindsEitherByteAndTheLastOne) {
  const std::string text = "ab[cd\nef\x1Agh\n";
  const char* begin = text.data();
  const char* end = begin + text.size();
  EXPECT_EQ(FindEitherByte(begin, end, '\n', '\x1A'), begin + 5);
  EXPECT_EQ(FindEitherByte(begin + 6, end, '\n', '\x1A'), begin + 8);
  EXPECT_EQ(FindEitherByte(begin, end, '!', '?'), end);
  EXPECT_EQ(FindLastByte(begin, end, '\n'), end - 1);
  EXPECT_EQ(FindLastByte(begin, end - 1, '\n'), begin + 5);
  EXPECT_EQ(FindLastByte(begin, begin + 5, '\n'), nullptr);
}

// The vector forms (32-byte and 16-byte) must give what the byte-by-byte
// forms give, from every alignment and for every length around the block
// sizes.
TEST(ByteSearchTest, VectorFormsMatchTheByteByByteForms) {
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = RandomBytes(random, random() % 200);
    const size_t first = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    const char* begin = bytes.data() + first;
    const char* end = bytes.data() + bytes.size();
    for (char c : {'\n', '[', '\0', '\x1A', 'q'}) {
      ASSERT_EQ(FindByte(begin, end, c), scalar::FindByte(begin, end, c)) << round;
      ASSERT_EQ(FindEitherByte(begin, end, c, '\x1A'), scalar::FindEitherByte(begin, end, c, '\x1A'))
          << round;
      ASSERT_EQ(narrow::FindByte(begin, end, c), scalar::FindByte(begin, end, c)) << round;
      ASSERT_EQ(narrow::FindEitherByte(begin, end, c, '\x1A'), scalar::FindEitherByte(begin, end, c, '\x1A'))
          << round;
    }
    // The short-range forms, reading up to the bytes' end past a shorter range.
    const char* rangeEnd = begin + (end == begin ? 0 : random() % (end - begin + 1));
    ASSERT_EQ(FindRuleByte(begin, rangeEnd, end), scalar::FindRuleByte(begin, rangeEnd)) << round;
    ASSERT_EQ(FindRuleByte(begin, rangeEnd, rangeEnd), scalar::FindRuleByte(begin, rangeEnd)) << round;
    for (char c : {'\r', '[', '\0'}) {
      ASSERT_EQ(FindByteIn(begin, rangeEnd, end, c), scalar::FindByte(begin, rangeEnd, c)) << round;
    }
    const char* markEnd =
        rangeEnd - begin > static_cast<ptrdiff_t>(kMostMarkedBytes) ? begin + kMostMarkedBytes : rangeEnd;
    if (end - begin >= static_cast<ptrdiff_t>(kChunkBytes)) {
      const ChunkMarks chunk = MarkChunk(begin);
      const ChunkMarks byByte = scalar::MarkChunk(begin);
      ASSERT_EQ(chunk.feeds, byByte.feeds) << round;
      ASSERT_EQ(chunk.rules, byByte.rules) << round;
      ASSERT_EQ(chunk.returns, byByte.returns) << round;
    }
    const ByteMarks expected = scalar::MarkRuleBytes(begin, markEnd);
    for (const char* readable : {markEnd, end}) {
      const ByteMarks marks = MarkRuleBytes(begin, markEnd, readable);
      ASSERT_EQ(marks.rules, expected.rules) << round;
      ASSERT_EQ(marks.returns, expected.returns) << round;
    }
  }
}

// The same for the search for lines' first '[': probes of up to three names,
// both entry states, with and without a stop byte.
TEST(ByteSearchTest, LineBracketFormsMatchTheByteByByteForm) {
  std::mt19937 random(4321);
  for (int round = 0; round < 4000; ++round) {
    const std::string bytes = RandomBytes(random, random() % 300);
    const size_t first = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    const char* begin = bytes.data() + first;
    const char* end = bytes.data() + bytes.size();
    LineBracketSearch search;
    for (size_t names = random() % 4; names > 0; --names) {
      std::string name;
      for (size_t length = 1 + random() % 4; length > 0; --length) name += "ab]xA"[random() % 5];
      search.probe.Add(name);
    }
    search.stops = random() % 2 == 0;
    search.stopByte = '\x1A';
    const bool entry = random() % 2 == 0;
    bool expectedOpened = entry;
    const char* expected = scalar::FindLineBracket(begin, end, search, &expectedOpened);
    bool narrowOpened = entry;
    ASSERT_EQ(narrow::FindLineBracket(begin, end, search, &narrowOpened), expected) << round;
    bool wideOpened = entry;
    ASSERT_EQ(FindLineBracket(begin, end, search, &wideOpened), expected) << round;
    if (expected == end) {
      ASSERT_EQ(narrowOpened, expectedOpened) << round;
      ASSERT_EQ(wideOpened, expectedOpened) << round;
    }
  }
}

// What the byte-by-byte form gives: only a line's first '[', a probe that
// looks past the '[' (a blank right after it, or the window too short, lets
// the line through), and what the window's last line has had.
TEST(ByteSearchTest, LineBracketSearchGivesOnlyALinesFirstBracket) {
  struct Case {
    const char* text;
    const char* names;  // the probe's names, split at '|'; null: no name
    bool opened;        // on entry
    ptrdiff_t found;    // -1: the end
    bool openedAtEnd;
  };
  const Case cases[] = {
      {"ab[c[d\n[e", nullptr, false, 2, false},
      {"ab[c[d\n[e", nullptr, true, 7, false},  // the line's first '[' came before: the next line's
      {"a[b\n", nullptr, true, -1, false},
      {"a[b", nullptr, false, 1, false},
      {"[ab\n[x]\n", "x", false, 4, false},  // the first line's '[' is passed over
      {"[ab\n[ax]\n", "x", false, -1, false},
      {"[ab\n[ax]", "ax", false, 4, false},
      {"[ab\n[AX]", "ax", false, 4, false},   // either case
      {"[ab\n[bx]", "ax", false, -1, true},   // both last bytes count
      {"[ab\n[ ax]", "ax", false, 4, false},  // a blank first: the name may start later
      {"[ab\n[a", "ax", false, 4, false},     // too close to the end to tell
      {"[ab[x", "x", false, -1, true},        // the second '[' is not the line's first
      {"z\x1A[x", "x", false, 1, false},
      {"[ab\n[bx]", "ay|bx|x", false, 4, false},  // any of several names, of one length or not
      {"[ab\n[bx]", "ay|cx|x", false, -1, true},
      {"[ab\n[x]", "ay|cx|x", false, 4, false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    LineBracketSearch search;
    for (std::string_view rest = c.names != nullptr ? c.names : ""; !rest.empty();) {
      const size_t split = std::min(rest.find('|'), rest.size());
      search.probe.Add(rest.substr(0, split));
      rest.remove_prefix(std::min(split + 1, rest.size()));
    }
    search.stops = true;
    search.stopByte = '\x1A';
    bool opened = c.opened;
    const char* found = scalar::FindLineBracket(text.data(), text.data() + text.size(), search, &opened);
    EXPECT_EQ(found - text.data(), c.found < 0 ? static_cast<ptrdiff_t>(text.size()) : c.found) << c.text;
    if (c.found < 0) {
      EXPECT_EQ(opened, c.openedAtEnd) << c.text;
    }
  }
}

}  // namespace
}  // namespace vantor
