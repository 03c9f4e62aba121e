// The layer's profile and plug-in types against the real DLL: text and
// number reads and writes of a named file and of the library's own profile,
// missing as distinct from empty, lists, and plug-ins loaded, looked up,
// found and freed.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.hpp"
#include "support/temp_directory.h"
#include "tests/plugin/plugin_files.h"
#include "tests/profile/support/module_copy.h"
#include "tests/profile/support/scrambled_profile.h"

namespace {

using namespace std::string_literals;
using vantor::fixture::ReadTextFile;
using vantor::fixture::WriteTextFile;
using vantor::support::TempDirectory;

// ---- Profile ----------------------------------------------------------------

class LayerProfile : public ::testing::Test {
 protected:
  TempDirectory directory_;
  std::string path_ = directory_.Path("layer.ini");
};

TEST_F(LayerProfile, NamedFileTellsMissingFromEmptyAndReadsWhatItWrote) {
  ASSERT_TRUE(WriteTextFile(path_,
                            "[Ports]\n"
                            "Empty=\n"
                            "Quoted=\"two words\"\n"
                            "Speed=0x1F\n"
                            "Sentinel=\x01\n"));
  // The Sentinel value is a single control character; it must come back as ordinary text and not
  // be taken for a missing key.
  const vantor::Profile profile = vantor::Profile::file(path_);
  ASSERT_TRUE(profile.path().has_value());
  EXPECT_EQ(*profile.path(), path_);

  struct Case {
    const char* section;
    const char* key;
    // std::nullopt stands for a missing key or section, an empty string for a key that is there
    // without a value.
    std::optional<std::string> expected;
  };
  // Quotes around a value are dropped, while 0x1F stays text when read as a string. The last case
  // asks for a key that exists, but in another section.
  const Case cases[] = {
      {"Ports", "Empty", std::string()},       {"Ports", "Quoted", std::string("two words")},
      {"Ports", "Speed", std::string("0x1F")}, {"Ports", "Sentinel", std::string("\x01")},
      {"Ports", "Missing", std::nullopt},      {"Nowhere", "Empty", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(profile.get_string(c.section, c.key), c.expected);
  }
  EXPECT_EQ(profile.get_string("Ports", "Missing", "fallback"), "fallback");
  // The fallback replaces only a missing key; an empty value is returned as it is.
  EXPECT_EQ(profile.get_string("Ports", "Empty", "fallback"), "");
  // Numbers may be written in hexadecimal: 0x1F is 16 + 15 = 31. The fallback of -1 cannot be
  // mistaken for it.
  EXPECT_EQ(profile.get_int("Ports", "Speed", -1), 31);
  EXPECT_EQ(profile.get_int("Ports", "Missing", -1), -1);

  EXPECT_TRUE(profile.write_string("Ports", "Name", "LPT1:"));
  EXPECT_TRUE(profile.write_int("Ports", "Count", -5));
  EXPECT_EQ(profile.get_string("Ports", "Name"), std::optional<std::string>("LPT1:"));
  EXPECT_EQ(profile.get_int("Ports", "Count", 0), -5);
  EXPECT_TRUE(profile.remove_key("Ports", "Name"));
  EXPECT_EQ(profile.get_string("Ports", "Name"), std::nullopt);
  EXPECT_FALSE(profile.remove_section("Ports"));  // the named-file writer refuses a null key
  // An empty section name is refused and reported as false.
  EXPECT_FALSE(profile.write_string("", "Key", "value"));
}

TEST_F(LayerProfile, ScrambledFilesTellMissingFromEmptyToo) {
  // Both variants are written to the same path in turn, so the second pass also reads a file that
  // has just been replaced.
  for (const vantor::ScrambleVariant* variant :
       {&vantor::kScrambleVariant0300, &vantor::kScrambleVariant0200}) {
    SCOPED_TRACE(variant->marker);
    ASSERT_TRUE(
        WriteTextFile(path_, vantor::fixture::ScrambledProfile(*variant, "[Ports]\nName=lpt\nEmpty=\n")));
    const vantor::Profile profile = vantor::Profile::file(path_);
    EXPECT_EQ(profile.get_string("Ports", "Name"), std::optional<std::string>("lpt"));
    EXPECT_EQ(profile.get_string("Ports", "Empty"), std::optional<std::string>(""));
    EXPECT_EQ(profile.get_string("Ports", "Missing"), std::nullopt);
  }
}

TEST_F(LayerProfile, MissingFileReadsAsMissingAndTheFirstWriteMakesIt) {
  const vantor::Profile profile = vantor::Profile::file(directory_.Path("absent.ini"));
  EXPECT_EQ(profile.get_string("Section", "Key"), std::nullopt);
  EXPECT_TRUE(profile.sections().empty());
  EXPECT_TRUE(profile.write_string("Section", "Key", ""));
  EXPECT_EQ(profile.get_string("Section", "Key"), std::optional<std::string>(""));
}

TEST_F(LayerProfile, ValuesAndListsLongerThanTheFirstBufferComeBackWhole) {
  const std::string longValue(3000, 'v');
  std::string text = "[Values]\nLong=" + longValue + "\n";
  std::vector<std::string> names;
  // 400 names of 26 to 28 characters, about 11000 in all, so the list of sections is long as well
  // as the single value of 3000.
  for (int i = 0; i < 400; ++i) names.push_back("Section_With_A_Long_Name_" + std::to_string(i));
  for (const std::string& name : names) text += "[" + name + "]\nKey=1\n";
  ASSERT_TRUE(WriteTextFile(path_, text));
  const vantor::Profile profile = vantor::Profile::file(path_);

  EXPECT_EQ(profile.get_string("Values", "Long"), std::optional<std::string>(longValue));
  std::vector<std::string> expected = names;
  // Sections come in file order, and Values was written ahead of the numbered ones.
  expected.insert(expected.begin(), "Values");
  EXPECT_EQ(profile.sections(), expected);
}

TEST_F(LayerProfile, KeysComeInFileOrderWithDuplicates) {
  ASSERT_TRUE(WriteTextFile(path_, "[A]\nb=1\na=2\nb=3\n; comment\n[B]\nc=4\n"));
  const vantor::Profile profile = vantor::Profile::file(path_);
  // The repeated key is listed each time it occurs, and the comment line yields no key.
  EXPECT_EQ(profile.keys("A"), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(profile.keys("B"), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(profile.keys("C").empty());
  EXPECT_EQ(profile.sections(), (std::vector<std::string>{"A", "B"}));
}

// The library's own profile, located beside a module in a directory of the
// test's own (there before it is located, so the registry plays no part).
TEST_F(LayerProfile, LibraryProfileIsTheDefaultAndCanLoseAWholeSection) {
  vantor::fixture::ModuleCopy module(directory_.Path());
  ASSERT_NE(module.Handle(), nullptr);
  const std::string own = directory_.Path("zebqrv.dat");
  ASSERT_TRUE(WriteTextFile(own, "[Setup]\nMode=1\n"));
  ASSERT_EQ(VantorInitializeProfile(module.Handle()), 1);

  const vantor::Profile profile;
  EXPECT_FALSE(profile.path().has_value());
  EXPECT_EQ(profile.get_int("Setup", "Mode", 0), 1);
  EXPECT_TRUE(profile.write_string("Setup", "Name", "front desk"));
  EXPECT_TRUE(profile.write_int("Other", "Count", 3));
  EXPECT_EQ(profile.get_string("Setup", "Name"), std::optional<std::string>("front desk"));
  EXPECT_EQ(profile.sections(), (std::vector<std::string>{"Setup", "Other"}));
  EXPECT_EQ(profile.keys("Setup"), (std::vector<std::string>{"Mode", "Name"}));
  EXPECT_TRUE(profile.remove_section("Setup"));
  EXPECT_EQ(profile.sections(), (std::vector<std::string>{"Other"}));
  EXPECT_NE(ReadTextFile(own).find("Count=3"), std::string::npos);
}

TEST(LayerProfileLocate, NamesTheFileBesideTheLibrary) {
  // The process id keeps the name distinct between test processes running at once. The test only
  // compares paths and writes no file.
  const std::string name = "layer_locate_" + std::to_string(::GetCurrentProcessId()) + ".ini";
  const vantor::Profile profile = vantor::Profile::locate(name);
  ASSERT_TRUE(profile.path().has_value());
  EXPECT_EQ(*profile.path(), vantor::fixture::LibraryDirectory() + name);
}

// ---- PlugIn -----------------------------------------------------------------

using plugin_test::Fixture;
using plugin_test::IsLoaded;
using plugin_test::Place;
using plugin_test::PlugInFiles;

constexpr uint32_t kKindZxt = 12;
// Today "Nu\0l" would be written as "Nu" and reported written: every name
// and value with a NUL is refused, and nothing reaches the file.
TEST_F(LayerProfile, NamesAndValuesWithANulAreRefusedAndWriteNothing) {
  using namespace std::string_view_literals;
  const vantor::Profile profile = vantor::Profile::file(path_);
  ASSERT_TRUE(profile.write_string("Ports", "Nu", "kept"));
  const std::string before = ReadTextFile(path_);
  EXPECT_FALSE(profile.write_string("Ports", "Nu\0l"sv, "value"));
  EXPECT_FALSE(profile.write_string("Po\0rts"sv, "Key", "value"));
  EXPECT_FALSE(profile.write_string("Ports", "Nu", "Nu\0l"sv));
  EXPECT_FALSE(profile.write_int("Ports", "Nu\0l"sv, 1));
  EXPECT_FALSE(profile.remove_key("Ports", "Nu\0l"sv));
  EXPECT_FALSE(profile.remove_section("Po\0rts"sv));
  EXPECT_EQ(ReadTextFile(path_), before);
  EXPECT_EQ(profile.get_string("Ports", "Nu\0l"sv), std::nullopt);
  EXPECT_EQ(profile.get_string("Ports", "Nu\0l"sv, "fallback"), "fallback");
  EXPECT_EQ(profile.get_int("Ports", "Nu\0l"sv, -7), -7);
  EXPECT_EQ(profile.get_int_strict("Ports", "Nu\0l"sv), std::nullopt);
  EXPECT_TRUE(profile.keys("Po\0rts"sv).empty());
  EXPECT_EQ(profile.get_string("Ports", "Nu"), std::optional<std::string>("kept"));
  // A path with a NUL names no file.
  const vantor::Profile cut = vantor::Profile::file(path_ + "\0.other"s);
  EXPECT_FALSE(cut.write_string("Ports", "Other", "value"));
  EXPECT_EQ(cut.get_string("Ports", "Nu"), std::nullopt);
  EXPECT_EQ(ReadTextFile(path_), before);
}

TEST_F(LayerProfile, WritesBeyondTheTextLimitAreRefused) {
  const vantor::Profile profile = vantor::Profile::file(path_);
  const std::string longest(vantor::kMaxProfileText, 'k');
  const std::string over(vantor::kMaxProfileText + 1, 'k');
  EXPECT_TRUE(profile.write_string(longest, "Key", "v"));
  EXPECT_EQ(profile.get_string(longest, "Key"), std::optional<std::string>("v"));
  EXPECT_FALSE(profile.write_string(over, "Key", "v"));
  EXPECT_FALSE(profile.write_string("Section", over, "v"));
  EXPECT_FALSE(profile.write_string("Section", "Key", over));
  // A key line (key, '=' and value) may be longer than one text, up to 8190.
  const std::string shorter(vantor::kMaxProfileText - 1, 'v');
  EXPECT_TRUE(profile.write_string("Section", longest, shorter));
  EXPECT_EQ(profile.get_string("Section", longest), std::optional<std::string>(shorter));
  EXPECT_FALSE(profile.write_string("Section", longest, longest));
  EXPECT_EQ(profile.get_string("Section", longest), std::optional<std::string>(shorter));
}

TEST_F(LayerProfile, StrictIntegerIsEmptyUnlessTheValueIsWhollyANumber) {
  ASSERT_TRUE(WriteTextFile(path_,
                            "[N]\n"
                            "Plain=42\nNegative=-17\nPlus=+5\nHex=0x1F\nAllBits=0xFFFFFFFF\n"
                            "Lowest=-2147483648\nHighest=2147483647\n"
                            "Tail=12abc\nInner=1 2\nBareHex=0x\nLongHex=0x123456789\nBadHex=0x1G\n"
                            "Above=2147483648\nBelow=-2147483649\nEmpty=\nSign=-\nWord=NONE\n"));
  const vantor::Profile profile = vantor::Profile::file(path_);
  struct Case {
    const char* key;
    std::optional<int32_t> strict;
    int lenient;  // what the library's own read gives, with fallback -1
  };
  const Case cases[] = {
      {"Plain", 42, 42},
      {"Negative", -17, -17},
      {"Plus", 5, 5},
      {"Hex", 31, 31},
      {"AllBits", -1, -1},
      {"Lowest", INT32_MIN, INT32_MIN},
      {"Highest", INT32_MAX, INT32_MAX},
      {"Tail", std::nullopt, 12},
      {"Inner", std::nullopt, 1},
      {"BareHex", std::nullopt, 0},
      {"LongHex", std::nullopt, -1},
      {"BadHex", std::nullopt, 1},
      {"Above", std::nullopt, INT32_MIN},  // the library wraps it modulo 2^32
      {"Empty", std::nullopt, -1},
      {"Sign", std::nullopt, 0},
      {"Word", std::nullopt, -1},
      {"Missing", std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(profile.get_int_strict("N", c.key), c.strict);
    EXPECT_EQ(profile.get_int("N", c.key, -1), c.lenient);
  }
}

// A kind for which the search must return an empty list instead of throwing.
constexpr uint32_t kKindNotInTable = 2;
// What the two exported fixture functions return. The values differ, so a mixed-up index would
// show.
constexpr int kTwoExportsFirst = 21;
constexpr int kTwoExportsSecond = 22;

TEST(LayerPlugIn, LoadsResolvesByIndexAndFreesOnce) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kTwoExports, "two.zxt");
  {
    vantor::PlugIn plugIn(path, {"FixtureFirst", "NotExported", "FixtureSecond"});
    EXPECT_NE(plugIn.handle(), 0u);
    EXPECT_EQ(plugIn.size(), 3u);
    EXPECT_TRUE(IsLoaded(path));
    auto* first = plugIn.get<int()>(0);
    auto* second = plugIn.get<int()>(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first(), kTwoExportsFirst);
    EXPECT_EQ(second(), kTwoExportsSecond);
    EXPECT_EQ(plugIn.get<int()>(1), nullptr);
    EXPECT_EQ(plugIn.get<int()>(3), nullptr);
    EXPECT_EQ(plugIn.get<int()>("FixtureFirst"), first);
    EXPECT_EQ(plugIn.get<int()>(std::string("FixtureSecond")), second);
    EXPECT_EQ(plugIn.get<int()>("NotExported"), nullptr);
    EXPECT_EQ(plugIn.get<int()>("fixturefirst"), nullptr);  // names compare exactly
    EXPECT_EQ(plugIn.get<int()>("NeverAsked"), nullptr);

    vantor::PlugIn moved = std::move(plugIn);
    EXPECT_EQ(plugIn.handle(), 0u);
    EXPECT_EQ(moved.get<int()>(0), first);
    EXPECT_EQ(moved.get<int()>("FixtureSecond"), second);
  }
  EXPECT_FALSE(IsLoaded(path));
}

TEST(LayerPlugIn, RefusedLoadsThrow) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string notAModule = files.WriteText("text.zxt", "not a module");
  const std::string tooLong(VANTOR_PLUGIN_PATH_LENGTH, 'x');
  for (const std::string& path : {notAModule, tooLong, files.Directory() + "\\absent.zxt"}) {
    SCOPED_TRACE(path.substr(0, 80));
    EXPECT_THROW(vantor::PlugIn plugIn(path), vantor::Error);
  }
  // The error names the call and the path; a module that cannot load also
  // carries the system's reason.
  const std::string absent = files.Directory() + "\\absent.zxt";
  try {
    vantor::PlugIn plugIn(absent);
    ADD_FAILURE() << "an absent module loaded";
  } catch (const vantor::Error& error) {
    EXPECT_EQ(error.call(), "VantorLoadPlugIn");
    EXPECT_EQ(error.path(), absent);
    EXPECT_NE(error.last_error(), 0u);
    EXPECT_NE(std::string(error.what()).find(absent), std::string::npos) << error.what();
  }
  const std::string withNul = notAModule + std::string("\0x", 2);
  EXPECT_THROW(vantor::PlugIn plugIn(withNul), vantor::Error);
}

TEST(LayerPlugIn, FindsEveryFileOfAKindInADirectory) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string a = files.Copy(Fixture::kTwoExports, "a.zxt");
  const std::string b = files.Copy(Fixture::kOneExport, "b.zxt");
  // The same module as b.zxt under another extension, so only the extension can keep it out of the
  // result.
  files.Copy(Fixture::kOneExport, "c.kqz");
  std::vector<std::string> found = vantor::find_plugins(kKindZxt, files.Directory());
  // Sorted first, so the test does not depend on the order in which the search returns the files.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{a, b}));
  EXPECT_TRUE(vantor::find_plugins(kKindNotInTable, files.Directory()).empty());
  PlugInFiles empty(Place::kTemporaryDirectory);
  EXPECT_TRUE(vantor::find_plugins(kKindZxt, empty.Directory()).empty());
}

}  // namespace
