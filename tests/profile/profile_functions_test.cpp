// The exported profile functions: the choice of reader by the file's format,
// numbered names, the writers' argument and read-only rules, and blocks.
#include <windows.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/temp_directory.h"
#include "tests/profile/support/module_copy.h"
#include "tests/profile/support/scrambled_profile.h"

namespace vantor {
namespace {

using fixture::ReadTextFile;
using fixture::ScrambledProfile;
using fixture::WriteTextFile;

// A temporary directory that also holds the library's profile: it is located
// beside a module loaded from there.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(module_.Handle(), nullptr);
    profile_ = directory_.Path("zebqrv.dat");
    // There before the profile is located, so that the module's directory wins
    // whatever a test running beside this one has put in the registry.
    ASSERT_TRUE(WriteTextFile(profile_, ""));
    ASSERT_EQ(VantorInitializeProfile(module_.Handle()), 1);
  }
  std::string Private(const std::string& text, const char* name = "private.ini") {
    const std::string path = directory_.Path(name);
    EXPECT_TRUE(WriteTextFile(path, text));
    return path;
  }
  static void SetReadOnly(const std::string& path, DWORD more = 0) {
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | more));
  }
  static bool IsReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }

  support::TempDirectory directory_;
  fixture::ModuleCopy module_{directory_.Path()};
  std::string profile_;
};

// ---- Format dispatch ------------------------------------------------------

TEST_F(ProfileFiles, FileWithBothMarkersIsReadAsTheNewerFormat) {
  // The two parts give K different values, 3 and 2, so the number read back tells which reader was
  // chosen.
  const std::string both = ScrambledProfile(kScrambleVariant0300, "[S]\nK=3\n") +
                           ScrambledProfile(kScrambleVariant0200, "[S]\nK=2\n");
  const std::string path = Private(both);
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "K", -1, path.c_str()), 3);
  char out[8] = {};
  EXPECT_EQ(VantorGetPrivateProfileString("S", "K", "d", out, sizeof out, path.c_str()), 1);
  EXPECT_STREQ(out, "3");
  // With only the older marker the same call yields 2, which shows that the 3 above came from the
  // choice of format. The separate file name leaves the first file in place.
  const std::string older = Private(ScrambledProfile(kScrambleVariant0200, "[S]\nK=2\n"), "older.ini");
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "K", -1, older.c_str()), 2);
}

TEST_F(ProfileFiles, LibraryProfileIsReadInItsFormatToo) {
  // The profile was located while it was still empty, so its format has to be recognized from the
  // contents at the time of reading.
  ASSERT_TRUE(
      WriteTextFile(profile_, ScrambledProfile(kScrambleVariant0200, "[Ports]\nSpeed=9600\nName=lpt\n")));
  EXPECT_EQ(VantorGetProfileInt("Ports", "Speed", -1), 9600);
  char out[8] = {};
  EXPECT_EQ(VantorGetProfileString("Ports", "Name", "d", out, sizeof out), 3);
  EXPECT_STREQ(out, "lpt");
}

// The same plain content, stored plain and in each scrambled format.
struct FormatCase {
  // Also serves as the test name's suffix, so it must be unique and made of characters that a test
  // name allows.
  const char* name;
  const ScrambleVariant* variant;  // null: plain
  // The plain reader understands the prefix and gives 16; both scrambled readers give 0.
  int32_t hex;                     // "0x10"
  int32_t empty;                   // a present, empty value, default -1
  // The buffer receives "dflt" in every format, but the plain reader reports 0 characters where
  // the scrambled ones report 4.
  int32_t missingCount;            // string read of a missing key, default "dflt"
};

// ProfileFiles already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EveryFormat : public ProfileFiles, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EveryFormat, ReadsWithItsOwnRules) {
  const std::string plain = "[S]\nHex=0x10\nEmpty=\nMinus=-5\n";
  const FormatCase& c = GetParam();
  const std::string path = Private(c.variant ? ScrambledProfile(*c.variant, plain) : plain);
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "Hex", -1, path.c_str()), c.hex);
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "Empty", -1, path.c_str()), c.empty);
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "Minus", -1, path.c_str()), -5);
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "Missing", -1, path.c_str()), -1);

  char out[32];
  EXPECT_EQ(VantorGetPrivateProfileString("S", "Missing", "dflt", out, sizeof out, path.c_str()),
            c.missingCount);
  EXPECT_STREQ(out, "dflt");

  // The filler ensures that the terminators compared below were written by this call and not left
  // from before.
  memset(out, 'X', sizeof out);
  const char keys[] = "Hex\0Empty\0Minus\0";
  // A null key asks for the list of key names. The count includes the terminator after each name
  // but not the final one: 4 + 6 + 6 = 16. The memcmp covers 17 bytes, because the literal's own
  // terminator stands for the one that ends the list.
  EXPECT_EQ(VantorGetPrivateProfileString("S", nullptr, "d", out, sizeof out, path.c_str()), 16);
  EXPECT_EQ(memcmp(out, keys, sizeof keys), 0) << "key names come back plain";
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(FormatCase{"plain", nullptr, 16, -1, 0},
                                           FormatCase{"v0200", &kScrambleVariant0200, 0, 0, 4},
                                           FormatCase{"v0300", &kScrambleVariant0300, 0, 0, 4}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- Numbered names -------------------------------------------------------

struct NumberedCase {
  // Composed with at least two places, padded with zeros: 3 gives "03", while -4 already fills two
  // places and 123 is not shortened.
  int32_t number;
  const char* composed;
};

const NumberedCase kNumbered[] = {
    {3, "Port03"}, {12, "Port12"}, {123, "Port123"}, {-4, "Port-4"}, {0, "Port00"}};

TEST_F(ProfileFiles, ExReadersComposeTheSectionName) {
  std::string text;
  // Each section stores its own name as the value, so the text read back shows which section was
  // found.
  for (const NumberedCase& c : kNumbered)
    text += std::string("[") + c.composed + "]\nSpeed=" + c.composed + "\n";
  // A decoy: composing 3 without the padding would land here and return "wrong".
  text += "[Port3]\nSpeed=wrong\n";
  ASSERT_TRUE(WriteTextFile(profile_, text));
  for (const NumberedCase& c : kNumbered) {
    char out[16] = {};
    EXPECT_EQ(VantorGetProfileStringEx("Port", c.number, "Speed", "d", out, sizeof out),
              static_cast<int32_t>(strlen(c.composed)));
    EXPECT_STREQ(out, c.composed);
  }
  ASSERT_TRUE(WriteTextFile(profile_, ScrambledProfile(kScrambleVariant0300, "[Port03]\nSpeed=31\n")));
  EXPECT_EQ(VantorGetProfileIntEx("Port", 3, "Speed", -1), 31);
}

TEST_F(ProfileFiles, CfReadersComposeTheKeyName) {
  // The number now extends the key and the section is used as given. Name3 is the unpadded decoy
  // for Name03.
  const std::string path = Private("[Ports]\nName10=ten\nName03=3\nName3=wrong\n");
  char out[16] = {};
  EXPECT_EQ(VantorGetPrivateProfileStringCf("Ports", "Name", 10, "d", out, sizeof out, path.c_str()), 3);
  EXPECT_STREQ(out, "ten");
  EXPECT_EQ(VantorGetPrivateProfileIntCf("Ports", "Name", 3, -1, path.c_str()), 3);
  EXPECT_EQ(VantorGetPrivateProfileIntCf("Ports", "Name", 4, -1, path.c_str()), -1);
}

// A null base is composed as the formatter prints it, so the readers look up
// one value and never fill the caller's buffer with a list of names.
TEST_F(ProfileFiles, NullBaseNamesOneKeyNeverAList) {
  const std::string path = Private("[Ports]\n(null)10=w\nName10=x\n(null)04=7\n");
  char out[32];
  memset(out, 'z', sizeof out);
  // Had the null key reached the plain reader, it would have listed all three names, 9 + 7 + 9 =
  // 25 characters, instead of returning the single "w".
  EXPECT_EQ(VantorGetPrivateProfileStringCf("Ports", nullptr, 10, "d", out, sizeof out, path.c_str()), 1);
  EXPECT_STREQ(out, "w");
  EXPECT_EQ(VantorGetPrivateProfileIntCf("Ports", nullptr, 4, -1, path.c_str()), 7);
  EXPECT_EQ(VantorGetPrivateProfileIntCf("Ports", nullptr, 5, -1, path.c_str()), -1);

  // Both formats are tried because each has its own reader. The second section, [Other], would
  // show up in a list of section names if the null were passed on.
  for (const std::string& text :
       {std::string("[(null)03]\nK=v\nN=9\n[Other]\nK=o\n"),
        ScrambledProfile(kScrambleVariant0300, "[(null)03]\nK=v\nN=9\n[Other]\nK=o\n")}) {
    ASSERT_TRUE(WriteTextFile(profile_, text));
    memset(out, 'z', sizeof out);
    EXPECT_EQ(VantorGetProfileStringEx(nullptr, 3, "K", "d", out, sizeof out), 1);
    EXPECT_STREQ(out, "v");
    EXPECT_EQ(VantorGetProfileIntEx(nullptr, 3, "N", -1), 9);
    EXPECT_EQ(VantorGetProfileIntEx(nullptr, 4, "N", -1), -1);
  }
}

// A composed name over 63 characters is not cut: the cut name could be
// somebody else's key.
TEST_F(ProfileFiles, ComposedNameOver63CharactersFindsNothing) {
  const std::string fits(61, 'b');     // + "03" = 63 characters
  const std::string tooLong(62, 'b');  // + "03" = 64
  // The middle key is exactly what cutting the 64-character name to 63 would produce, so a result
  // of 2 would reveal a cut; the last key is the full name, which must not be found either.
  const std::string path = Private("[Ports]\n" + fits + "03=1\n" + tooLong + "0=2\n" + tooLong + "03=3\n");
  EXPECT_EQ(VantorGetPrivateProfileIntCf("Ports", fits.c_str(), 3, -1, path.c_str()), 1);
  EXPECT_EQ(VantorGetPrivateProfileIntCf("Ports", tooLong.c_str(), 3, -1, path.c_str()), -1);
  char out[8] = {};
  // The file is plain, where an ordinary missing key reports 0 characters, yet an overlong name
  // reports the 4 characters of the default.
  EXPECT_EQ(
      VantorGetPrivateProfileStringCf("Ports", tooLong.c_str(), 3, "dflt", out, sizeof out, path.c_str()), 4);
  EXPECT_STREQ(out, "dflt");

  // The same trap for section names: the first section is the cut form of the overlong one.
  ASSERT_TRUE(WriteTextFile(profile_, "[" + tooLong + "0]\nK=2\n[" + fits + "03]\nK=1\n"));
  EXPECT_EQ(VantorGetProfileIntEx(fits.c_str(), 3, "K", -1), 1);
  EXPECT_EQ(VantorGetProfileIntEx(tooLong.c_str(), 3, "K", -1), -1);
  EXPECT_EQ(VantorGetProfileStringEx(tooLong.c_str(), 3, "K", "dflt", out, sizeof out), 4);
  EXPECT_STREQ(out, "dflt");
}

// ---- Writes ---------------------------------------------------------------

TEST_F(ProfileFiles, IntegersAreWrittenAsDecimalTextAndReadBack) {
  ASSERT_EQ(VantorWriteProfileInt("Ports", "Offset", -5), 1);
  EXPECT_NE(ReadTextFile(profile_).find("Offset=-5"), std::string::npos);
  EXPECT_EQ(VantorGetProfileInt("Ports", "Offset", 0), -5);

  const std::string path = directory_.Path("ints.ini");
  ASSERT_EQ(VantorWritePrivateProfileInt("Ports", "Offset", -5, path.c_str()), 1);
  EXPECT_NE(ReadTextFile(path).find("Offset=-5"), std::string::npos);
  EXPECT_EQ(VantorGetPrivateProfileInt("Ports", "Offset", 0, path.c_str()), -5);
}

TEST_F(ProfileFiles, NullValueRemovesAKeyAndNullKeyTheSection) {
  const std::string path = Private("[Ports]\nSpeed=1\nName=x\n");
  ASSERT_EQ(VantorWritePrivateProfileString("Ports", "Speed", nullptr, path.c_str()), 1);
  EXPECT_EQ(VantorGetPrivateProfileInt("Ports", "Speed", -1, path.c_str()), -1);
  // "x" is not a number and reads as 0, while a missing key would give the default -1, so 0 proves
  // that the key is still there.
  EXPECT_EQ(VantorGetPrivateProfileInt("Ports", "Name", -1, path.c_str()), 0) << "the other key stays";

  ASSERT_TRUE(WriteTextFile(profile_, "[Ports]\nSpeed=1\n[Other]\nK=2\n"));
  // The library profile's writer accepts a null key and drops the section; the private writers
  // refuse one, as kRefused shows.
  ASSERT_EQ(VantorWriteProfileString("Ports", nullptr, nullptr), 1);
  EXPECT_EQ(VantorGetProfileInt("Ports", "Speed", -1), -1);
  EXPECT_EQ(VantorGetProfileInt("Other", "K", -1), 2);
}

// Each row spoils one argument and keeps the others valid, so a refusal can be traced to that
// argument. The path is given as flags because the real one is known only at run time.
struct RefusedCase {
  const char* what;
  const char* section;
  const char* key;
  bool nullPath;
  bool emptyPath;
};

const RefusedCase kRefused[] = {
    {"null section", nullptr, "K", false, false}, {"empty section", "", "K", false, false},
    {"null key", "S", nullptr, false, false},     {"empty key", "S", "", false, false},
    {"null path", "S", "K", true, false},         {"empty path", "S", "K", false, true},
};

// Refused writes touch neither the file nor its attributes.
TEST_F(ProfileFiles, PrivateWritersRefuseNullOrEmptyNamesAndPaths) {
  const std::string original = "[S]\nK=1\n";
  const std::string path = Private(original);
  // Accepted private writes clear this attribute, so finding it still set shows that the refusal
  // came before the file was touched.
  SetReadOnly(path);
  const uint8_t block[4] = {1, 2, 3, 4};
  for (const RefusedCase& c : kRefused) {
    const char* target = c.nullPath ? nullptr : c.emptyPath ? "" : path.c_str();
    EXPECT_EQ(VantorWritePrivateProfileString(c.section, c.key, "2", target), 0) << c.what;
    EXPECT_EQ(VantorWritePrivateProfileInt(c.section, c.key, 2, target), 0) << c.what;
    EXPECT_EQ(VantorWritePrivateProfileStruct(c.section, c.key, block, sizeof block, target), 0) << c.what;
    uint8_t read[4] = {};
    // The block reader follows the same argument rules as the writers.
    EXPECT_EQ(VantorGetPrivateProfileStruct(c.section, c.key, read, sizeof read, target), 0) << c.what;
    EXPECT_TRUE(IsReadOnly(path)) << c.what;
  }
  EXPECT_EQ(ReadTextFile(path), original);
}

TEST_F(ProfileFiles, PrivateWritersMakeAReadOnlyFileWritableForGood) {
  const std::string path = Private("[S]\nK=1\n");
  SetReadOnly(path, FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(VantorWritePrivateProfileString("S", "K", "2", path.c_str()), 1);
  EXPECT_FALSE(IsReadOnly(path));
  EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "other attributes stay";
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "K", -1, path.c_str()), 2);

  // Sets read-only alone, which also drops the hidden attribute, and repeats the check for the
  // block writer.
  SetReadOnly(path);
  const uint8_t block[2] = {7, 8};
  ASSERT_NE(VantorWritePrivateProfileStruct("S", "B", block, sizeof block, path.c_str()), 0);
  EXPECT_FALSE(IsReadOnly(path));
}

// Unlike the private writers, these fail on a read-only file and do not clear the attribute.
TEST_F(ProfileFiles, LibraryProfileWritersLeaveAReadOnlyFileAlone) {
  const std::string original = "[S]\nK=1\n";
  ASSERT_TRUE(WriteTextFile(profile_, original));
  SetReadOnly(profile_);
  EXPECT_EQ(VantorWriteProfileString("S", "K", "2"), 0);
  EXPECT_EQ(VantorWriteProfileInt("S", "K", 2), 0);
  EXPECT_TRUE(IsReadOnly(profile_));
  EXPECT_EQ(ReadTextFile(profile_), original);
}

// ---- Blocks ---------------------------------------------------------------

TEST_F(ProfileFiles, BlocksRoundTripInTheSystemsForm) {
  const std::string path = directory_.Path("blocks.ini");
  const uint8_t block[5] = {0x00, 0x7F, 0x80, 0xFF, 0x3D};
  ASSERT_NE(VantorWritePrivateProfileStruct("Blocks", "Data", block, sizeof block, path.c_str()), 0);
  uint8_t read[5] = {};
  ASSERT_NE(VantorGetPrivateProfileStruct("Blocks", "Data", read, sizeof read, path.c_str()), 0);
  EXPECT_EQ(memcmp(read, block, sizeof block), 0);
  uint8_t wrongSize[4] = {};
  EXPECT_EQ(VantorGetPrivateProfileStruct("Blocks", "Data", wrongSize, sizeof wrongSize, path.c_str()), 0);
  EXPECT_EQ(VantorGetPrivateProfileStruct("Blocks", "Missing", read, sizeof read, path.c_str()), 0);
}

// The block writer writes byte for byte what the system's block writer
// writes, and each reads what the other wrote; a block beside string keys
// goes through the same lock and leaves them as they were.
TEST_F(ProfileFiles, BlocksAreTheSystemsFormByteForByte) {
  std::vector<std::vector<uint8_t>> blocks = {{}, {0x00}, {0xFF, 0xFF}, {0x12, 0xAB, 0x00, 0x7F}};
  std::vector<uint8_t> counting(300);
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i * 37);
  blocks.push_back(counting);
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::vector<uint8_t>& block = blocks[b];
    const uint32_t size = static_cast<uint32_t>(block.size());
    uint8_t none = 0;  // an empty block still has an address: a null one removes the key
    uint8_t* bytes = block.empty() ? &none : const_cast<uint8_t*>(block.data());
    const std::string ours = directory_.Path("ours" + std::to_string(b) + ".ini");
    const std::string theirs = directory_.Path("theirs" + std::to_string(b) + ".ini");
    ASSERT_EQ(VantorWritePrivateProfileString("Blocks", "Before", "1", ours.c_str()), 1);
    ASSERT_TRUE(::WritePrivateProfileStringA("Blocks", "Before", "1", theirs.c_str()));
    ASSERT_NE(VantorWritePrivateProfileStruct("Blocks", "Data", bytes, size, ours.c_str()), 0) << b;
    ASSERT_TRUE(::WritePrivateProfileStructA("Blocks", "Data", bytes, size, theirs.c_str())) << b;
    char ourText[1024] = {}, theirText[1024] = {};
    ::GetPrivateProfileStringA("Blocks", "Data", "", ourText, sizeof ourText, ours.c_str());
    ::GetPrivateProfileStringA("Blocks", "Data", "", theirText, sizeof theirText, theirs.c_str());
    EXPECT_STREQ(ourText, theirText) << b;
    std::vector<uint8_t> read(block.size() + 1, 0xEE);
    EXPECT_NE(VantorGetPrivateProfileStruct("Blocks", "Data", read.data(), size, theirs.c_str()), 0) << b;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), read.begin())) << b;
    EXPECT_EQ(read.back(), 0xEE) << "written past the block";
    EXPECT_TRUE(::GetPrivateProfileStructA("Blocks", "Data", read.data(), size, ours.c_str())) << b;
    EXPECT_EQ(VantorGetPrivateProfileInt("Blocks", "Before", 0, ours.c_str()), 1);
  }
}

// A checksum or digit that does not match is no block: 0, the caller's
// bytes untouched; no block removes the key.
TEST_F(ProfileFiles, DamagedBlocksAreRefused) {
  const std::string path = directory_.Path("damaged.ini");
  ASSERT_TRUE(WriteTextFile(path, "[B]\nsum=0102FF\ndigit=01G203\nlower=abcd78\n"));
  uint8_t read[2] = {0x55, 0x55};
  EXPECT_EQ(VantorGetPrivateProfileStruct("B", "sum", read, sizeof read, path.c_str()), 0);
  EXPECT_EQ(VantorGetPrivateProfileStruct("B", "digit", read, sizeof read, path.c_str()), 0);
  EXPECT_EQ(read[0], 0x55);
  EXPECT_NE(VantorGetPrivateProfileStruct("B", "lower", read, sizeof read, path.c_str()), 0);
  EXPECT_EQ(read[0], 0xAB);
  ASSERT_NE(VantorWritePrivateProfileStruct("B", "lower", nullptr, 0, path.c_str()), 0);
  EXPECT_EQ(VantorGetPrivateProfileStruct("B", "lower", read, sizeof read, path.c_str()), 0);
}

// ---- Refused writes and their last error -----------------------------------

// Every write that gives 0 says why in the last error, and leaves the file
// as it was.
TEST_F(ProfileFiles, RefusedWritesLeaveTheFileAndSayWhy) {
  const std::string path = directory_.Path("refused.ini");
  const std::string original = "[S]\nK=1\n";
  ASSERT_TRUE(WriteTextFile(path, original));
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    const char* target;  // null: `path`
    DWORD error;
  };
  const std::string directory = directory_.Path();
  const Case cases[] = {
      {"Ctrl-Z in a value", "S", "K",
       "a\x1a"
       "b",
       nullptr, ERROR_INVALID_DATA},
      {"Ctrl-Z in a key", "S", "K\x1a", "v", nullptr, ERROR_INVALID_DATA},
      {"Ctrl-Z in a section", "S\x1a", "K", "v", nullptr, ERROR_INVALID_DATA},
      {"line feed in a value", "S", "K", "a\nb", nullptr, ERROR_INVALID_DATA},
      {"a value that reads as a header", "S", "K", "[x]", nullptr, ERROR_INVALID_DATA},
      {"removing a missing key", "S", "Missing", nullptr, nullptr, ERROR_NOT_FOUND},
      {"a directory in place of the file", "S", "K", "v", directory.c_str(), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    ::SetLastError(0);
    EXPECT_EQ(VantorWritePrivateProfileString(c.section, c.key, c.value, c.target ? c.target : path.c_str()),
              0)
        << c.what;
    EXPECT_EQ(::GetLastError(), c.error) << c.what;
    EXPECT_EQ(ReadTextFile(path), original) << c.what;
  }
  // A later write still works: nothing was left behind.
  EXPECT_EQ(VantorWritePrivateProfileString("S", "K", "2", path.c_str()), 1);
}

}  // namespace
}  // namespace vantor
