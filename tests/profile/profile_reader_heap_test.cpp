// Plain reads allocate nothing on the heap: every operator new of the
// program is counted while a read runs. A read of a scrambled file may take
// its buffer of `size` bytes. The read cache allocates once to take a copy
// of a file, and nothing to answer from it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <string>

#include "profile/engine/ini_engine.h"
#include "profile/engine/read/read_cache.h"
#include "profile/profile_reader.h"
#include "profile/scramble.h"
#include "tests/profile/engine/engine_test_support.h"

namespace {

// Replaces the global operator new and delete so that a test can count heap requests during one
// read. The operators add to `allocations` while `counting` is set, and AllocationsOf sets that
// flag just around the callable it is given. Files and path strings are therefore built before the
// measured call, or their own allocations would count. Both variables belong to the whole process,
// so a request from another thread during a read would count too.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// The throwing forms share this. A size of 0 asks malloc for 1 byte, because malloc(0) may return
// null while operator new must return a real pointer or throw.
void* Allocate(size_t size) {
  if (counting) ++allocations;
  if (void* block = malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
// This form must return null on failure, so it counts and calls malloc itself instead of going
// through Allocate, which throws.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return malloc(size == 0 ? 1 : size);
}
// Forwards to the single-object form, which does the counting; adding to the count here as well
// would count one request twice.
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Blocks come from malloc in the operators above, so these delete forms must hand them to free.
// The sized forms ignore the size, which free does not need.
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

namespace vantor {
namespace {

// Allocations made by `read`.
template <typename Read>
int AllocationsOf(Read read) {
  // Starting from zero makes each result independent of earlier calls. Expectations inside the
  // callable are counted too: they add nothing when they hold, but a failing one builds a message
  // and can raise the count.
  allocations = 0;
  counting = true;
  read();
  counting = false;
  return allocations;
}

// Substitutes byte by byte, so the length stays the same. The cast to unsigned char keeps bytes
// from 0x80 up from becoming negative indexes where char is signed.
std::string Encoded(const ScrambleVariant& variant, const std::string& plain) {
  std::string stored = plain;
  for (char& c : stored) c = static_cast<char>(variant.encodeTable[static_cast<unsigned char>(c)]);
  return stored;
}

TEST(ProfileReaderHeapTest, PlainReadsAllocateNothing) {
  support::TempDirectory dir;
  const std::string path = dir.Path("plain.ini");
  std::string text = "; settings\r\n";
  for (int i = 0; i < 2000; ++i)
    text += "[Printer" + std::to_string(i) + "]\r\nName = \"lp" + std::to_string(i) + "\"\r\nCount=7\r\n";
  test::WriteBytes(path, text);
  char out[64];
  EXPECT_EQ(AllocationsOf([&] {
              EXPECT_EQ(ReadProfileString("Printer1999", "Name", "d", out, sizeof out, path.c_str()), 6);
            }),
            0);
  EXPECT_EQ(AllocationsOf([&] { EXPECT_EQ(ReadProfileInt("printer5", "count", -1, path.c_str()), 7); }), 0);
  EXPECT_EQ(AllocationsOf([&] { ReadProfileString(nullptr, nullptr, "d", out, sizeof out, path.c_str()); }),
            0);
  EXPECT_EQ(
      AllocationsOf([&] { ReadProfileString("Printer3", nullptr, "d", out, sizeof out, path.c_str()); }), 0);
  EXPECT_EQ(AllocationsOf(
                [&] { EXPECT_EQ(IniReadString("Printer3", "Name", "d", out, sizeof out, path.c_str()), 3); }),
            0);
  EXPECT_EQ(AllocationsOf([&] { EXPECT_EQ(IniReadInt("Printer3", "Count", -1, path.c_str()), 7); }), 0);
  const std::string missing = dir.Path("missing.ini");
  EXPECT_EQ(AllocationsOf([&] { ReadProfileString("A", "x", "d", out, sizeof out, missing.c_str()); }), 0);
}

// The counting sees allocations: the scrambled string reader's buffer.
TEST(ProfileReaderHeapTest, ScrambledStringReadTakesItsBuffer) {
  support::TempDirectory dir;
  const std::string path = dir.Path("scrambled.ini");
  const ScrambleVariant& variant = kScrambleVariant0300;
  test::WriteBytes(path, "[" + Encoded(variant, "SSDATA") + "]\r\n" + Encoded(variant, "VERSION") + "=" +
                             Encoded(variant, variant.marker) + "\r\n[" + Encoded(variant, "Printer") +
                             "]\r\n" + Encoded(variant, "Name") + "=" + Encoded(variant, "lp0") + "\r\n");
  char out[64];
  EXPECT_GT(AllocationsOf([&] {
              EXPECT_EQ(ReadProfileString("Printer", "Name", "d", out, sizeof out, path.c_str()), 3);
            }),
            0);
  EXPECT_STREQ(out, "lp0");
  EXPECT_EQ(AllocationsOf([&] {
              EXPECT_EQ(ReadProfileString("Printer", "Gone", "d", out, sizeof out, path.c_str()), 1);
            }),
            0);
}

TEST(ProfileReaderHeapTest, ReadCacheTakesACopyWithOneAllocationAndAnswersWithNone) {
  support::TempDirectory dir;
  const std::string path = dir.Path("cached.ini");
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "[Printer" + std::to_string(i) + "]\r\nName = lp" + std::to_string(i) + "\r\n";
  test::WriteBytes(path, text);
  test::ReadCacheClockAhead ahead;
  char out[64];
  EXPECT_EQ(AllocationsOf([&] {
              EXPECT_EQ(ReadProfileString("Printer1999", "Name", "d", out, sizeof out, path.c_str()), 6);
            }),
            1);
  EXPECT_EQ(ReadCacheCountersForTests().fills, 1u);
  EXPECT_EQ(AllocationsOf([&] {
              EXPECT_EQ(ReadProfileString("Printer7", "Name", "d", out, sizeof out, path.c_str()), 3);
            }),
            0);
  EXPECT_EQ(AllocationsOf([&] { EXPECT_EQ(ReadProfileInt("printer5", "name", -1, path.c_str()), 0); }), 0);
  EXPECT_EQ(AllocationsOf([&] { ReadProfileString(nullptr, nullptr, "d", out, sizeof out, path.c_str()); }),
            0);
  EXPECT_EQ(AllocationsOf([&] {
              EXPECT_EQ(IniReadString("Printer3", nullptr, "d", out, sizeof out, path.c_str()), 5);
            }),
            0);
  EXPECT_EQ(ReadCacheCountersForTests().hits, 4u);
}

}  // namespace
}  // namespace vantor
