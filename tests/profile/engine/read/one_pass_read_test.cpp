// The engine's one-pass reads against their line-by-line definition, which
// this program links as IniReadString and IniReadInt, on generated files.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "profile/engine/ini_engine.h"
#include "profile/engine/read/ini_scan.h"
#include "tests/profile/engine/engine_test_support.h"
#include "tests/profile/support/profile_generator.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::WriteBytes;

constexpr char kFiller = '\x5A';
// The x86 and native runs read these many generated files through the same
// engine; the x64 run, which repeats them, reads a third as many.
#if defined(_WIN64)
constexpr int kFiles = 130;
#else
constexpr int kFiles = 400;
#endif
constexpr int kReadsPerFile = 30;
constexpr int kNames = 11;

using Read = test::ProfileRead;

Read PickRead(std::mt19937& random) {
  static const std::vector<std::string> kDefaults = {"", "dflt", "NONE", "a rather long default text"};
  return test::PickRead(random, kDefaults);
}

// Both reads of one question, with buffers filled alike beforehand: the
// results and every byte of the buffers must agree.
void ExpectSameString(const Read& read, const char* path) {
  std::vector<char> given(read.size, kFiller), onePass(read.size, kFiller);
  const char* section = read.Section();
  const char* key = read.Key();
  const int32_t expected =
      IniReadString(section, key, read.defaultValue.c_str(), given.data(), read.size, path);
  const int32_t actual =
      ScanReadString(section, key, read.defaultValue.c_str(), onePass.data(), read.size, path);
  ASSERT_EQ(actual, expected) << "[" << read.section << "] " << read.key << " size " << read.size;
  ASSERT_EQ(onePass, given) << "[" << read.section << "] " << read.key << " size " << read.size;
}

void ExpectSameInt(const Read& read, const char* path) {
  const char* section = read.Section();
  const char* key = read.Key();
  ASSERT_EQ(ScanReadInt(section, key, -99, path), IniReadInt(section, key, -99, path))
      << "[" << read.section << "] " << read.key;
}

// Run with every read from the disk, and with the read cache answering all
// but the first read of each file from its copy.
class OnePassReadCacheTest : public testing::TestWithParam<bool> {};

std::string CacheName(const testing::TestParamInfo<bool>& info) { return info.param ? "Cached" : "Disk"; }

TEST_P(OnePassReadCacheTest, GivesTheLineByLineResultsOnGeneratedFiles) {
  std::mt19937 random(424242);
  TempDirectory dir;
  test::CacheUse cache(GetParam());
  test::GeneratorSettings settings;
  for (int file = 0; file < kFiles; ++file) {
    // More names than the cache keeps copies of.
    const std::string path = dir.Path("generated" + std::to_string(file % kNames) + ".ini");
    settings.maxLines = file % 25 == 0 ? 5000 : 80;
    cache.BeforeWrite(path);
    WriteBytes(path, test::GenerateProfile(random, settings));
    for (int i = 0; i < kReadsPerFile; ++i) {
      const Read read = PickRead(random);
      ASSERT_NO_FATAL_FAILURE(ExpectSameString(read, path.c_str())) << "file " << file;
      ASSERT_NO_FATAL_FAILURE(ExpectSameInt(read, path.c_str())) << "file " << file;
    }
  }
  if (GetParam()) {
    EXPECT_GT(cache.Hits(), static_cast<uint64_t>(kFiles * kReadsPerFile));
  }
}

// What the existence test decides: a missing file, a directory and a null
// path, where the reads give the default's length (or nothing at all).
TEST_P(OnePassReadCacheTest, ExistenceTestKeepsItsMeaning) {
  std::mt19937 random(99);
  TempDirectory dir;
  test::CacheUse cache(GetParam());
  WriteBytes(dir.Path("present.ini"), "[Printer]\r\nName=lp\r\n");
  std::filesystem::create_directory(dir.Path("folder.ini"));
  const std::vector<std::string> paths = {
      dir.Path("missing.ini"),
      dir.Path("folder.ini"),
      dir.Path("no-such-dir") + "/x.ini",
      "",
      dir.Path("present.ini"),
      // A pattern that the directory search matches, and one it does not.
      dir.Path("pres*.ini"),
      dir.Path("?resent.ini"),
      dir.Path("absent*.ini"),
      dir.Path("present.ini") + ":stream",
#ifdef _WIN32
      // Device names open devices, not files.
      "NUL",
      dir.Path("nul.ini"),
#endif
  };
  for (const std::string& path : paths) {
    for (int i = 0; i < 20; ++i) {
      const Read read = PickRead(random);
      ASSERT_NO_FATAL_FAILURE(ExpectSameString(read, path.c_str())) << path;
      ASSERT_NO_FATAL_FAILURE(ExpectSameInt(read, path.c_str())) << path;
    }
  }
  char out[8];
  memset(out, kFiller, sizeof out);
  EXPECT_EQ(ScanReadString("Printer", "Name", "d", out, sizeof out, nullptr), 0);
  EXPECT_EQ(out[0], kFiller);
  EXPECT_EQ(ScanReadInt("Printer", "Name", 5, nullptr), 5);
}

INSTANTIATE_TEST_SUITE_P(, OnePassReadCacheTest, testing::Bool(), CacheName);

#ifdef _WIN32
// A file that exists but cannot be opened: the default stays in the buffer
// and the count is 0, as the definition gives it.
TEST(OnePassReadTest, LockedFileReadsAsTheDefinitionReadsIt) {
  TempDirectory dir;
  const std::string path = dir.Path("locked.ini");
  WriteBytes(path, "[Printer]\r\nName=lp\r\nCount=3\r\n");
  HANDLE lock =
      ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  char given[16] = {}, onePass[16] = {};
  EXPECT_EQ(ScanReadString("Printer", "Name", "dflt", onePass, sizeof onePass, path.c_str()),
            IniReadString("Printer", "Name", "dflt", given, sizeof given, path.c_str()));
  EXPECT_STREQ(onePass, "dflt");
  EXPECT_STREQ(given, "dflt");
  EXPECT_EQ(ScanReadInt("Printer", "Count", 7, path.c_str()), 7);
  ::CloseHandle(lock);
  EXPECT_EQ(ScanReadInt("Printer", "Count", 7, path.c_str()), 3);
}
#endif

}  // namespace
}  // namespace vantor
