#include "profile/engine/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vantor {
namespace {

constexpr size_t kLongest = 8191;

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

TEST(ByteSearchTest, SkipsShortLinesWithoutTheMark) {
  struct Case {
    std::string text;
    size_t maxLength;
    size_t expected;  // offset of the line that stops the skip
  };
  const Case cases[] = {
      {"a\nbb\nc[c\nd\n", 100, 5},         // the line holding the mark
      {"a\nbb\ncc\n", 100, 8},              // all skipped: the end
      {"a\nbb\ncc", 100, 5},                // the unfinished line
      {"a\nbbbb\nc\n", 4, 2},               // five bytes with the line feed: too long
      {"a\nbbb\nc\n", 4, 8},                // four bytes: short enough
      {std::string(40, 'x') + "\n", 16, 0},  // long within the vector loop
      {"", 10, 0},
  };
  for (const Case& c : cases) {
    const char* begin = c.text.data();
    const char* end = begin + c.text.size();
    EXPECT_EQ(SkipShortLinesWithout(begin, end, '[', c.maxLength) - begin, static_cast<ptrdiff_t>(c.expected))
        << c.text;
    EXPECT_EQ(scalar::SkipShortLinesWithout(begin, end, '[', c.maxLength) - begin,
              static_cast<ptrdiff_t>(c.expected))
        << c.text;
  }
}

// The vector forms must give what the byte-by-byte forms give, from every
// alignment and for every length around the block size.
TEST(ByteSearchTest, VectorFormsMatchTheByteByByteForms) {
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes = RandomBytes(random, random() % 200);
    const size_t first = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    const char* begin = bytes.data() + first;
    const char* end = bytes.data() + bytes.size();
    for (char c : {'\n', '[', '\0', '\x1A', 'q'}) {
      ASSERT_EQ(FindByte(begin, end, c), scalar::FindByte(begin, end, c)) << round;
      ASSERT_EQ(FindEitherByte(begin, end, c, '\x1A'), scalar::FindEitherByte(begin, end, c, '\x1A')) << round;
    }
    for (size_t maxLength : {size_t{1}, size_t{3}, size_t{17}, size_t{40}, size_t{64}, size_t{65}, size_t{100}, kLongest}) {
      ASSERT_EQ(SkipShortLinesWithout(begin, end, '[', maxLength),
                scalar::SkipShortLinesWithout(begin, end, '[', maxLength))
          << round << " " << maxLength;
    }
  }
}

}  // namespace
}  // namespace vantor
