#include "profile/engine/byte_search.h"

#include <gtest/gtest.h>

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
  }
}

}  // namespace
}  // namespace vantor
