// The kinds table and the bounded path rules of the plug-in search.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "plugin/plugin_kinds.h"
#include "plugin/plugin_path.h"

namespace {

using vantor::kPlugInPathCapacity;

// Checks the table by position and the lookup by code. The order is not numeric: 20 and 21 follow
// 300, and 999 comes before 700, so sorting the table would fail here.
TEST(PlugInKinds, SixteenRowsInTheirOrder) {
  const vantor::PlugInKind expected[] = {
      {1, "kqz"},   {11, "wqv"},  {12, "zxt"},  {13, "vqj"},  {14, "gqx"}, {15, "lqz"},
      {100, "pqk"}, {200, "sxq"}, {300, "bqz"}, {20, "fqx"},  {21, "hqj"}, {400, "zqw"},
      {500, "mqx"}, {600, "yqz"}, {999, "cqj"}, {700, "jqv"},
  };
  // Must hold before the loop, which uses one index for both arrays.
  ASSERT_EQ(std::size(vantor::PlugInKinds), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vantor::PlugInKinds[i].kind, expected[i].kind);
    EXPECT_STREQ(vantor::PlugInKinds[i].extension, expected[i].extension);
    EXPECT_STREQ(vantor::PlugInExtension(expected[i].kind), expected[i].extension);
  }
}

// Mostly neighbours of codes in the table, such as 10 and 16 around 11 to 15, or 998 and 1000
// around 999, so a lookup by range or nearest code would show.
TEST(PlugInKinds, CodesOutsideTheTableHaveNoExtension) {
  for (uint32_t kind : {0u, 2u, 10u, 16u, 101u, 998u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(vantor::PlugInExtension(kind), nullptr);
  }
}

// A buffer with guard bytes behind its capacity, to see that nothing is
// written past it.
struct GuardedBuffer {
  // Occurs in none of the paths composed below, so a byte that still holds it was not written.
  static constexpr char kUntouched = '#';
  static constexpr size_t kGuard = 16;
  // The tests pass kPlugInPathCapacity as the size, not the size of this array, so the last 16
  // bytes are out of bounds for the function under test.
  char bytes[kPlugInPathCapacity + kGuard];
  GuardedBuffer() { std::memset(bytes, kUntouched, sizeof bytes); }
  bool GuardIntact() const {
    for (size_t i = kPlugInPathCapacity; i < sizeof bytes; ++i) {
      if (bytes[i] != kUntouched) return false;
    }
    return true;
  }
};

TEST(ComposePath, WritesThePartsAndATerminator) {
  GuardedBuffer out;
  ASSERT_TRUE(vantor::ComposePath(out.bytes, kPlugInPathCapacity, {"C:\\dir", "\\*.", "zxt"}));
  EXPECT_STREQ(out.bytes, "C:\\dir\\*.zxt");
  EXPECT_TRUE(out.GuardIntact());
}

// An empty part may have a null data pointer, as the default string_view has, or point at an empty
// literal; neither may disturb the part between them.
TEST(ComposePath, EmptyPartsAddNothing) {
  GuardedBuffer out;
  ASSERT_TRUE(vantor::ComposePath(out.bytes, kPlugInPathCapacity, {std::string_view(), "\\", ""}));
  EXPECT_STREQ(out.bytes, "\\");
}

// The capacity includes the terminator, so capacity - 1 characters is the longest path that fits,
// and one more is refused.
TEST(ComposePath, FitsOnlyWithRoomForTheTerminator) {
  struct Case {
    size_t length;
    bool fits;
  };
  const Case cases[] = {
      {kPlugInPathCapacity - 1, true}, {kPlugInPathCapacity, false}, {kPlugInPathCapacity + 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The same length split over two parts, so that the sum is what counts.
    const std::string head(c.length / 2, 'd');
    // Takes what the halving left over, so an odd length still adds up.
    const std::string tail(c.length - head.size(), 'f');
    GuardedBuffer out;
    EXPECT_EQ(vantor::ComposePath(out.bytes, kPlugInPathCapacity, {head, tail}), c.fits);
    if (c.fits) {
      EXPECT_EQ(std::string(out.bytes), head + tail);
    } else {
      // The first byte is enough to tell: a function that copied part by part and gave up midway
      // would have overwritten it.
      EXPECT_EQ(out.bytes[0], GuardedBuffer::kUntouched) << "a path that does not fit writes nothing";
    }
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST(BoundedText, StopsAtTheTerminatorOrTheCapacity) {
  const char terminated[8] = "abc";
  EXPECT_EQ(vantor::BoundedText(terminated, sizeof terminated), "abc");
  // Has no terminator, so only the capacity of 4 ends the text.
  const char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(vantor::BoundedText(full, sizeof full), "wxyz");
}

TEST(PathDirectory, IsEverythingBeforeTheLastBackslash) {
  struct Case {
    const char* path;
    const char* directory;
  };
  const Case cases[] = {
      {"C:\\suite\\bin\\Vantor.dll", "C:\\suite\\bin"},
      {"C:\\Vantor.dll", "C:"},
      {"\\\\host\\share\\Vantor.dll", "\\\\host\\share"},
      {"C:\\plug\\a.zxt", "C:\\plug"},
      {"C:\\plug\\*.zxt", "C:\\plug"},
      {"C:\\plug\\\\a.zxt", "C:\\plug\\"},  // a directory passed with its own backslash keeps it
      {"\\a.zxt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string_view directory;
    ASSERT_TRUE(vantor::PathDirectory(c.path, &directory));
    EXPECT_EQ(directory, c.directory);
  }
  std::string_view untouched = "kept";
  EXPECT_FALSE(vantor::PathDirectory("a.zxt", &untouched));
  EXPECT_FALSE(vantor::PathDirectory("", &untouched));
  EXPECT_EQ(untouched, "kept");
}

}  // namespace
