// The readers of the scrambled formats as given (the formats' steps over
// reads of the engine) on files that the test encodes with the tables: the
// marker test, the integer reader and the string reader, with the ways in
// which they differ from the plain readers.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "support/temp_directory.h"
#include "tests/profile/support/given_dispatch.h"
#include "tests/profile/support/scrambled_profile.h"

namespace vantor {
namespace {

using fixture::ScrambledProfile;
using fixture::ScrambleText;
using fixture::UnscrambleText;
using test::HasVersionMarker;
using test::ScrambledReadInt;
using test::ScrambledReadString;

// Writes small encoded files and reads them back through HasVersionMarker, ScrambledReadInt and
// ScrambledReadString, with the test itself naming the variant whose tables are used. Callers pass
// plain section and key names and expect plain results, while the file holds the encoded forms.
// Most of the checks concern the edges: which inputs give the default, what count comes back, and
// which bytes of the buffer are written.
const ScrambleVariant& V3() { return kScrambleVariant0300; }
const ScrambleVariant& V2() { return kScrambleVariant0200; }

class ScrambledFile : public ::testing::Test {
 protected:
  // A scrambled file of the variant with `plainText` after the marker.
  std::string Write(const ScrambleVariant& variant, const std::string& plainText) {
    return WriteRaw(ScrambledProfile(variant, plainText));
  }
  std::string WriteRaw(const std::string& storedText) {
    const std::string path = directory_.Path("scrambled" + std::to_string(files_++) + ".ini");
    EXPECT_TRUE(fixture::WriteTextFile(path, storedText));
    return path;
  }

  support::TempDirectory directory_;
  int files_ = 0;
};

// ---- Marker ---------------------------------------------------------------

TEST_F(ScrambledFile, MarkerIsFoundOnlyForTheVariantThatEncodedIt) {
  const std::string v3 = Write(V3(), "[Ports]\nSpeed=9600\n");
  const std::string v2 = Write(V2(), "[Ports]\nSpeed=9600\n");
  const std::string plain = WriteRaw("[SSDATA]\nVERSION=0x0300\n");
  EXPECT_EQ(HasVersionMarker(V3(), v3.c_str()), 1);
  EXPECT_EQ(HasVersionMarker(V2(), v3.c_str()), 0);
  EXPECT_EQ(HasVersionMarker(V2(), v2.c_str()), 1);
  EXPECT_EQ(HasVersionMarker(V3(), v2.c_str()), 0);
  EXPECT_EQ(HasVersionMarker(V3(), plain.c_str()), 0) << "a plain marker is no marker";
  EXPECT_EQ(HasVersionMarker(V3(), directory_.Path("missing.ini").c_str()), 0);
  EXPECT_EQ(HasVersionMarker(V3(), nullptr), 0);
}

TEST_F(ScrambledFile, MarkerMayStandAnywhereButItsValueMustBeTheVariants) {
  // The marker section comes second here, which shows that the marker is looked up like any other
  // key and not expected at the start.
  const std::string late = WriteRaw(ScrambleText(V3(), "[Ports]\nSpeed=1\n[SSDATA]\nVERSION=0x0300\n"));
  EXPECT_EQ(HasVersionMarker(V3(), late.c_str()), 1);
  // Fails for both variants for different reasons: V3 finds the key but reads the wrong value, and
  // V2 does not find the section.
  const std::string wrongValue = WriteRaw(ScrambleText(V3(), "[SSDATA]\nVERSION=0x0200\n"));
  EXPECT_EQ(HasVersionMarker(V3(), wrongValue.c_str()), 0);
  EXPECT_EQ(HasVersionMarker(V2(), wrongValue.c_str()), 0);
}

// ---- Integers -------------------------------------------------------------

TEST_F(ScrambledFile, IntegersAreDecimalOnlyAndAnEmptyValueReadsZero) {
  const std::string path = Write(V3(),
                                 "[Ports]\nMinus=-12\nTrailing=12abc\nHex=0x10\nEmpty=\nWord=fast\n"
                                 "Spaced=  42  \nPlus=+7\n");
  struct Case {
    const char* key;
    int32_t expected;
  };
  // The default is 77, so a 0 shows that the key was found and its text gave no number. "0x10"
  // stops at the 'x' after its leading 0, and "12abc" keeps the 12. "Missing" alone gets the
  // default.
  const Case cases[] = {{"Minus", -12}, {"Trailing", 12}, {"Hex", 0},  {"Empty", 0},
                        {"Word", 0},    {"Spaced", 42},   {"Plus", 7}, {"Missing", 77}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScrambledReadInt(V3(), "Ports", c.key, 77, path.c_str()), c.expected) << c.key;
  }
}

TEST_F(ScrambledFile, IntegerReaderGivesTheDefaultForMissingOrRefusedNames) {
  const std::string path = Write(V2(), "[Ports]\nSpeed=9600\n");
  EXPECT_EQ(ScrambledReadInt(V2(), "Ports", "Speed", -1, path.c_str()), 9600);
  // Works because the tables preserve letter case, so folding the stored names matches as folding
  // the plain ones would.
  EXPECT_EQ(ScrambledReadInt(V2(), "ports", "SPEED", -1, path.c_str()), 9600) << "a-z fold as in plain files";
  EXPECT_EQ(ScrambledReadInt(V2(), "Other", "Speed", -1, path.c_str()), -1);
  EXPECT_EQ(ScrambledReadInt(V2(), nullptr, "Speed", -1, path.c_str()), -1);
  EXPECT_EQ(ScrambledReadInt(V2(), "Ports", nullptr, -1, path.c_str()), -1);
  // The section is there, but encoding the name with V3's tables gives bytes that do not match it.
  EXPECT_EQ(ScrambledReadInt(V3(), "Ports", "Speed", -1, path.c_str()), -1) << "other variant's tables";
}

TEST_F(ScrambledFile, AStoredNoneReadsAsMissing) {
  // The sentinel is compared in stored form: the plain text that encodes to "NONE".
  const std::string path = WriteRaw(ScrambledProfile(V3(), "") + "[" + ScrambleText(V3(), "Ports") + "]\n" +
                                    ScrambleText(V3(), "Speed") + "=NONE\n");
  // The key exists, yet its raw value cannot be told from the sentinel, so both readers return
  // their defaults: 5 here and "dflt" below.
  EXPECT_EQ(ScrambledReadInt(V3(), "Ports", "Speed", 5, path.c_str()), 5);
  char out[16] = {};
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Speed", "dflt", out, sizeof out, path.c_str()), 4);
  EXPECT_STREQ(out, "dflt");
}

TEST_F(ScrambledFile, NamesOf255CharactersAreFoundAndLongerOnesFindNothing) {
  const std::string longest(255, 'k');
  const std::string tooLong(256, 'k');
  // The 256-character key really is in the file, with the value 4, so the misses below come from
  // its length.
  const std::string path = Write(V3(), "[" + longest + "]\n" + longest + "=3\n" + tooLong + "=4\n");
  EXPECT_EQ(ScrambledReadInt(V3(), longest.c_str(), longest.c_str(), -1, path.c_str()), 3);
  // Shows that a long name is refused and not cut: cut to 255 characters it would match the other
  // key and return 3.
  EXPECT_EQ(ScrambledReadInt(V3(), longest.c_str(), tooLong.c_str(), -1, path.c_str()), -1);
  EXPECT_EQ(ScrambledReadInt(V3(), tooLong.c_str(), longest.c_str(), -1, path.c_str()), -1);
  char out[8] = {};
  EXPECT_EQ(ScrambledReadString(V3(), longest.c_str(), tooLong.c_str(), "no", out, sizeof out, path.c_str()),
            2);
  EXPECT_STREQ(out, "no");
}

// ---- Strings --------------------------------------------------------------

TEST_F(ScrambledFile, FoundValueIsDecodedWithTheEnginesCount) {
  // Quotes, spaces and equals signs keep their byte values when encoded, so the engine can trim
  // and unquote the stored value before it is decoded.
  const std::string path = Write(V3(),
                                 "[Ports]\nName = \"Front desk\"  \nUpper=\xE4\xFC\x85 \xC4\n"
                                 "Empty=\nQuoted=''\n");
  char out[32];
  // 10 is the length of "Front desk" without its quotes and the blanks after them. Decoding
  // replaces bytes one for one, so the engine's count holds for the plain text too.
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Name", "x", out, sizeof out, path.c_str()), 10);
  EXPECT_STREQ(out, "Front desk");
  // Five bytes, four of them above 0x7F, to show that values are not limited to ASCII.
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Upper", "x", out, sizeof out, path.c_str()), 5);
  EXPECT_STREQ(out, "\xE4\xFC\x85 \xC4");
  // A key with an empty value counts as found: the result is an empty string and 0, not the
  // default "x".
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Empty", "x", out, sizeof out, path.c_str()), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Quoted", "x", out, sizeof out, path.c_str()), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(ScrambledFile, MissingValueGivesTheDefaultAndItsLengthCutToTheBuffer) {
  const std::string path = Write(V2(), "[Ports]\nSpeed=9600\n");
  char out[16];
  EXPECT_EQ(ScrambledReadString(V2(), "Ports", "Name", "dflt", out, sizeof out, path.c_str()), 4);
  EXPECT_STREQ(out, "dflt");
  char small[3];
  // Three bytes hold "df" and the terminator; the count is that of the cut text, not the 4 of the
  // full default.
  EXPECT_EQ(ScrambledReadString(V2(), "Ports", "Name", "dflt", small, sizeof small, path.c_str()), 2);
  EXPECT_STREQ(small, "df");
  char one[1] = {'X'};
  // A single byte has room for the terminator alone, so the count is 0 but the buffer is still
  // written.
  EXPECT_EQ(ScrambledReadString(V2(), "Ports", "Name", "dflt", one, sizeof one, path.c_str()), 0);
  EXPECT_EQ(one[0], '\0');
}

TEST_F(ScrambledFile, LongValueIsCutAndTerminated) {
  const std::string path = Write(V3(), "[Ports]\nName=abcdefghij\n");
  char out[6];
  // Filling with 'X' first makes the string comparison depend on the reader writing its own
  // terminator: 5 characters and a zero fill the 6 bytes.
  memset(out, 'X', sizeof out);
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Name", "x", out, sizeof out, path.c_str()), 5);
  EXPECT_STREQ(out, "abcde");
}

// In a buffer too small for "NONE" the engine's cut sentinel looks like a
// value that begins the same way; such a value must still be found.
TEST_F(ScrambledFile, ValueThatBeginsLikeTheCutSentinelIsFoundInASmallBuffer) {
  // Decoding "NONEX" gives the plain text whose stored form is "NONEX", so the file holds a value
  // that shares its first four bytes with the sentinel.
  const std::string plainValue = UnscrambleText(V3(), "NONEX");
  const std::string path = Write(V3(), "[Ports]\nName=" + plainValue + "\n");
  // At size 3 the value and the sentinel are both cut to "NO". At size 5 the value is cut to
  // exactly "NONE", and at 6 it fits whole.
  for (uint32_t size : {3u, 5u, 6u}) {
    char out[8] = {};
    const int32_t count = ScrambledReadString(V3(), "Ports", "Name", "d", out, size, path.c_str());
    EXPECT_EQ(count, static_cast<int32_t>(size - 1)) << "size " << size;
    EXPECT_EQ(std::string(out), plainValue.substr(0, size - 1)) << "size " << size;
    // The same sizes with a key that is absent: the reader must still recognise a miss and give
    // the default, or the check above could pass by treating everything as found.
    const int32_t missing = ScrambledReadString(V3(), "Ports", "Other", "d", out, size, path.c_str());
    EXPECT_EQ(missing, 1) << "size " << size;
    EXPECT_STREQ(out, "d");
  }
}

TEST_F(ScrambledFile, NullKeyListsTheSectionsKeysDecoded) {
  const std::string path = Write(V3(), "[Ports]\nSpeed=1\nName10=x\n[Other]\nZ=1\n");
  char out[32];
  memset(out, 'X', sizeof out);
  const char expected[] = "Speed\0Name10\0";
  // 6 bytes for "Speed" and 7 for "Name10", each with its terminator; the list's final zero is not
  // counted. The comparison below covers 14 bytes and so includes it.
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", nullptr, "d", out, sizeof out, path.c_str()), 13);
  EXPECT_EQ(memcmp(out, expected, sizeof expected), 0);

  memset(out, 'X', sizeof out);
  // An absent section gives an empty list and 0. The default "d" is not used for lists.
  EXPECT_EQ(ScrambledReadString(V3(), "Absent", nullptr, "d", out, sizeof out, path.c_str()), 0);
  EXPECT_EQ(out[0], '\0');
}

TEST_F(ScrambledFile, NullSectionListsTheSectionNamesDecoded) {
  const std::string path = Write(V2(), "[Ports]\nSpeed=1\n[Other]\n");
  char out[32];
  memset(out, 'X', sizeof out);
  const char expected[] = "SSDATA\0Ports\0Other\0";
  // 7 + 6 + 6 bytes. The marker's own section is listed like the others, so a caller sees "SSDATA"
  // among the names.
  EXPECT_EQ(ScrambledReadString(V2(), nullptr, nullptr, "d", out, sizeof out, path.c_str()), 19);
  EXPECT_EQ(memcmp(out, expected, sizeof expected), 0);
}

TEST_F(ScrambledFile, RefusedArgumentsLeaveTheBufferAlone) {
  const std::string path = Write(V3(), "[Ports]\nSpeed=1\n");
  char out[4] = {'X', 'X', 'X', 'X'};
  // Speed exists in the file, so the 0 comes from the null default and not from a failed lookup.
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Speed", nullptr, out, sizeof out, path.c_str()), 0);
  EXPECT_EQ(out[0], 'X');
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Speed", "d", nullptr, 4, path.c_str()), 0);
  EXPECT_EQ(ScrambledReadString(V3(), "Ports", "Speed", "d", out, 0, path.c_str()), 0);
  EXPECT_EQ(out[0], 'X');
}

}  // namespace
}  // namespace vantor
