// The one-pass format dispatch against the dispatch as given
// (support/given_dispatch.h), whose reads are full passes of the engine's
// line-by-line definition (linked in place of the engine's own read entry
// points), on generated plain and scrambled files.
#include "profile/profile_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "profile/engine/ini_engine.h"
#include "profile/scramble.h"
#include "tests/profile/engine/engine_test_support.h"
#include "tests/profile/support/given_dispatch.h"
#include "tests/profile/support/profile_generator.h"

namespace vantor {
namespace {

using support::TempDirectory;
using test::WriteBytes;

constexpr char kFiller = '\x5A';
// The x86 and native runs read these many generated files through the same
// engine; the x64 run, which repeats them, reads a third as many.
#if defined(_WIN64)
constexpr int kFiles = 100;
constexpr int kScrambledFiles = 40;
#else
constexpr int kFiles = 300;
constexpr int kScrambledFiles = 120;
#endif
constexpr int kNames = 11;
constexpr int kReadsPerFile = 30;

const ScrambleVariant* const kGivenOrder[] = {&kScrambleVariant0300, &kScrambleVariant0200};

using test::GivenFormatOf;
using test::GivenReadInt;
using test::GivenReadString;

test::TextEncoder Encoder(const ScrambleVariant& variant) {
  return [&variant](const std::string& plain) {
    std::string stored = plain;
    for (char& c : stored) c = static_cast<char>(variant.encodeTable[static_cast<unsigned char>(c)]);
    return stored;
  };
}

test::GeneratorSettings ScrambledSettings() {
  test::GeneratorSettings settings;
  settings.encoders = {Encoder(kScrambleVariant0300), Encoder(kScrambleVariant0200)};
  settings.markerValues = {kScrambleVariant0300.marker, kScrambleVariant0200.marker};
  return settings;
}

using Read = test::ProfileRead;

Read PickRead(std::mt19937& random) {
  static const std::vector<std::string> kDefaults = {"", "dflt", "NONE", "NON", "a rather long default text"};
  Read read = test::PickRead(random, kDefaults);
  if (random() % 50 == 0) read.section = std::string(300, 'S');  // longer than a scrambled name may be
  return read;
}

// The bytes of `out` that mean something: a value with its terminator, a
// list with its final terminator.
size_t MeaningfulLength(const std::vector<char>& out, bool list) {
  size_t at = 0;
  while (at < out.size() && out[at] != '\0') ++at;
  if (list) {
    while (at + 1 < out.size() && out[at + 1] != '\0') {
      ++at;
      while (at < out.size() && out[at] != '\0') ++at;
    }
    if (at + 1 < out.size()) ++at;
  }
  return at < out.size() ? at + 1 : out.size();
}

void ExpectSameString(const Read& read, const char* path, bool plainFile) {
  std::vector<char> given(read.size, kFiller), onePass(read.size, kFiller);
  const int32_t expected =
      GivenReadString(read.Section(), read.Key(), read.defaultValue.c_str(), given.data(), read.size, path);
  const int32_t actual = ReadProfileString(read.Section(), read.Key(), read.defaultValue.c_str(),
                                           onePass.data(), read.size, path);
  const std::string what = "[" + read.section + "] " + read.key + " size " + std::to_string(read.size);
  ASSERT_EQ(actual, expected) << what;
  if (plainFile) {
    ASSERT_EQ(onePass, given) << what;  // every byte, as the plain read leaves them
    return;
  }
  // A scrambled read that finds nothing leaves only the default and its
  // terminator defined; past them the one-pass read may have left the plain
  // read's text.
  const size_t length = MeaningfulLength(given, !read.hasSection || !read.hasKey);
  ASSERT_EQ(std::vector<char>(onePass.begin(), onePass.begin() + static_cast<long>(length)),
            std::vector<char>(given.begin(), given.begin() + static_cast<long>(length)))
      << what;
}

void ExpectSameInt(const Read& read, const char* path) {
  ASSERT_EQ(ReadProfileInt(read.Section(), read.Key(), -99, path),
            GivenReadInt(read.Section(), read.Key(), -99, path))
      << "[" << read.section << "] " << read.key;
}

// Run with every read from the disk, and with the read cache answering all
// but the first read of each file from its copy.
class ProfileReaderCacheTest : public testing::TestWithParam<bool> {};

std::string CacheName(const testing::TestParamInfo<bool>& info) { return info.param ? "Cached" : "Disk"; }

TEST_P(ProfileReaderCacheTest, GivesTheResultsOfTheGivenDispatchOnGeneratedFiles) {
  std::mt19937 random(31337);
  TempDirectory dir;
  test::CacheUse cache(GetParam());
  test::GeneratorSettings settings = ScrambledSettings();
  int scrambledFiles = 0;
  for (int file = 0; file < kFiles; ++file) {
    // More names than the cache keeps copies of.
    const std::string path = dir.Path("generated" + std::to_string(file % kNames) + ".ini");
    settings.maxLines = file % 25 == 0 ? 4000 : 80;
    settings.encoders.resize(file % 3 == 0 ? 0 : 2);  // a third of the files plain
    cache.BeforeWrite(path);
    WriteBytes(path, test::GenerateProfile(random, settings));
    const bool plainFile = GivenFormatOf(path.c_str()) == nullptr;
    if (!plainFile) ++scrambledFiles;
    for (int i = 0; i < kReadsPerFile; ++i) {
      const Read read = PickRead(random);
      ASSERT_NO_FATAL_FAILURE(ExpectSameString(read, path.c_str(), plainFile)) << "file " << file;
      ASSERT_NO_FATAL_FAILURE(ExpectSameInt(read, path.c_str())) << "file " << file;
    }
    settings = ScrambledSettings();
  }
  EXPECT_GT(scrambledFiles, kFiles / 4);  // the scrambled paths were taken
  if (GetParam()) {
    EXPECT_GT(cache.Hits(), static_cast<uint64_t>(kFiles * kReadsPerFile));
  }
}

// Files written as a scrambled writer would: every section encoded, the
// marker in place; and the marker of one format in the other's encoding.
TEST_P(ProfileReaderCacheTest, ReadsWhollyScrambledFilesAsTheGivenDispatch) {
  std::mt19937 random(5150);
  TempDirectory dir;
  test::CacheUse cache(GetParam());
  const std::string path = dir.Path("scrambled.ini");
  for (int file = 0; file < kScrambledFiles; ++file) {
    test::GeneratorSettings settings = ScrambledSettings();
    const size_t format = static_cast<size_t>(file % 2);
    settings.encoders = {settings.encoders[format]};
    settings.markerValues = {settings.markerValues[file % 3 == 0 ? 1 - format : format]};
    std::string bytes = "[" + settings.encoders[0]("SSDATA") + "]\r\n" + settings.encoders[0]("VERSION") +
                        "=" + settings.encoders[0](settings.markerValues[0]) + "\r\n";
    bytes += test::GenerateProfile(random, settings);
    cache.BeforeWrite(path);
    WriteBytes(path, bytes);
    const bool plainFile = GivenFormatOf(path.c_str()) == nullptr;
    for (int i = 0; i < kReadsPerFile; ++i) {
      const Read read = PickRead(random);
      ASSERT_NO_FATAL_FAILURE(ExpectSameString(read, path.c_str(), plainFile)) << "file " << file;
      ASSERT_NO_FATAL_FAILURE(ExpectSameInt(read, path.c_str())) << "file " << file;
    }
  }
}

// The lists of a scrambled file leave every byte of `out` as the given
// dispatch does, also past the list: a found list is decoded from a buffer
// that held the sentinel, an empty one too, and the list of section names,
// which names no encoded section, as well.
TEST_P(ProfileReaderCacheTest, ScrambledListsLeaveEveryByteAsTheGivenDispatch) {
  TempDirectory dir;
  test::CacheUse cache(GetParam());
  for (const ScrambleVariant* variant : kGivenOrder) {
    const test::TextEncoder encode = Encoder(*variant);
    const std::string path = dir.Path(std::string("lists") + variant->marker + ".ini");
    cache.BeforeWrite(path);
    WriteBytes(path, "[" + encode("SSDATA") + "]\r\n" + encode("VERSION") + "=" + encode(variant->marker) +
                         "\r\n[" + encode("Ports") + "]\r\n" + encode("A") + "=1\r\n" + encode("Bb") +
                         "=2\r\n[" + encode("Empty") + "]\r\n");
    ASSERT_EQ(GivenFormatOf(path.c_str()), variant);
    for (const char* section : {static_cast<const char*>(nullptr), "Ports", "Empty", "Absent"}) {
      for (uint32_t size = 1; size <= 24; ++size) {
        std::vector<char> given(size, kFiller), onePass(size, kFiller);
        const int32_t expected = GivenReadString(section, nullptr, "dflt", given.data(), size, path.c_str());
        ASSERT_EQ(ReadProfileString(section, nullptr, "dflt", onePass.data(), size, path.c_str()), expected)
            << (section ? section : "(sections)") << " size " << size;
        ASSERT_EQ(onePass, given) << (section ? section : "(sections)") << " size " << size;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ProfileReaderCacheTest, testing::Bool(), CacheName);

TEST(ProfileReaderTest, MissingFilesDirectoriesAndNullsReadAsGiven) {
  std::mt19937 random(8);
  TempDirectory dir;
  std::filesystem::create_directory(dir.Path("folder.ini"));
  for (const std::string& path : {dir.Path("missing.ini"), dir.Path("folder.ini"), std::string()}) {
    for (int i = 0; i < 40; ++i) {
      const Read read = PickRead(random);
      ASSERT_NO_FATAL_FAILURE(ExpectSameString(read, path.c_str(), true)) << path;
      ASSERT_NO_FATAL_FAILURE(ExpectSameInt(read, path.c_str())) << path;
    }
  }
  char out[8];
  memset(out, kFiller, sizeof out);
  EXPECT_EQ(ReadProfileString("A", "x", "d", out, sizeof out, nullptr), 0);
  EXPECT_EQ(ReadProfileString("A", "x", nullptr, out, sizeof out, dir.Path("missing.ini").c_str()), 0);
  EXPECT_EQ(ReadProfileString("A", "x", "d", out, 0, dir.Path("missing.ini").c_str()), 0);
  EXPECT_EQ(out[0], kFiller);
  EXPECT_EQ(ReadProfileInt("A", "x", 5, nullptr), 5);
}

}  // namespace
}  // namespace vantor
