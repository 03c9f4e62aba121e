// The substitution tables of both scrambled formats and the translation
// routines. Every structural rule is checked for all 256 bytes of all four
// tables, since a single wrong entry would break the files' INI structure.
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "profile/scramble.h"

namespace vantor {
namespace {

// Checks the substitution tables in two ways. The EveryTable tests run once for each entry of
// kVariants and hold the tables to rules stated through byte classes: fixed bytes, printable bytes
// and the outer parts of the upper half. The later tests call EncodeText, DecodeText and
// DecodeBlock on small buffers with the 0x0300 tables, and look at the bytes past the written
// range as well as those inside it. The tests share nothing but constant tables, so their order
// does not matter.
struct NamedVariant {
  const char* name;
  const ScrambleVariant* variant;
};

// The names end up in the test names with their first two characters dropped, so a new entry needs
// a two-character prefix followed by letters, digits or underscores.
const NamedVariant kVariants[] = {{"0x0200", &kScrambleVariant0200}, {"0x0300", &kScrambleVariant0300}};

// Loops up to this bound count in unsigned, because an 8-bit counter would wrap to 0 before
// reaching 256.
constexpr unsigned kByteCount = 256;

// The bytes that must be stored as themselves: 33 control bytes, 64 from 0xA0 to 0xDF and 7 syntax
// characters, 104 in all. The other 152 must move. If a bracket, quote or equals sign moved, the
// engine could no longer split a stored file into sections, keys and values.
bool IsFixedByte(unsigned b) {
  const bool control = b <= 0x1F || b == 0x7F;
  const bool middleOfUpperHalf = b >= 0xA0 && b <= 0xDF;
  const bool syntax = b == ' ' || b == '"' || b == '\'' || b == ';' || b == '=' || b == '[' || b == ']';
  return control || middleOfUpperHalf || syntax;
}

bool IsPrintable(unsigned b) { return b >= 0x20 && b <= 0x7E; }
// Needs no upper limit because callers pass values below 256. Of the 152 moving bytes, 64 are in
// this class and the other 88 are printable.
bool IsOuterUpperHalf(unsigned b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// Folds a-z alone and ignores the locale, unlike toupper.
char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

class EveryTable : public ::testing::TestWithParam<NamedVariant> {};

TEST_P(EveryTable, KeepsSyntaxWhiteSpaceAndControlBytesAndMovesNoOtherByteOntoThem) {
  const ScrambleVariant& v = *GetParam().variant;
  for (unsigned b = 0; b < kByteCount; ++b) {
    for (const ScrambleTable* table : {&v.encodeTable, &v.decodeTable}) {
      const unsigned image = (*table)[b];
      if (IsFixedByte(b)) {
        EXPECT_EQ(image, b) << "byte " << b;
      } else {
        // Catches the opposite mistake: a letter stored as ']' or ';' would create syntax that the
        // plain text never had.
        EXPECT_FALSE(IsFixedByte(image)) << "byte " << b << " lands on fixed byte " << image;
      }
    }
  }
}

TEST_P(EveryTable, MapsPrintableAndOuterUpperHalfBytesOntoTheirOwnClass) {
  const ScrambleVariant& v = *GetParam().variant;
  for (unsigned b = 0; b < kByteCount; ++b) {
    for (const ScrambleTable* table : {&v.encodeTable, &v.decodeTable}) {
      const unsigned image = (*table)[b];
      // Comparing the two answers tests both directions, so no byte may leave its class and none
      // may enter it from outside.
      EXPECT_EQ(IsPrintable(image), IsPrintable(b)) << "byte " << b << " -> " << image;
      EXPECT_EQ(IsOuterUpperHalf(image), IsOuterUpperHalf(b)) << "byte " << b << " -> " << image;
    }
  }
}

TEST_P(EveryTable, IsAPermutationWhoseDecodeTableIsTheExactInverse) {
  const ScrambleVariant& v = *GetParam().variant;
  std::set<unsigned> encodeImages, decodeImages;
  for (unsigned b = 0; b < kByteCount; ++b) {
    encodeImages.insert(v.encodeTable[b]);
    decodeImages.insert(v.decodeTable[b]);
    // Both round trips are checked, and the set sizes below show that no image occurs twice: a
    // repeated one would leave fewer than 256 elements.
    EXPECT_EQ(v.decodeTable[v.encodeTable[b]], b) << "byte " << b;
    EXPECT_EQ(v.encodeTable[v.decodeTable[b]], b) << "byte " << b;
  }
  EXPECT_EQ(encodeImages.size(), kByteCount);
  EXPECT_EQ(decodeImages.size(), kByteCount);
}

// The engine folds a-z on the stored names; that must match what folding the
// plain names would match, or a caller's lower-case name would miss.
TEST_P(EveryTable, EncodingKeepsLetterCaseSoStoredNamesFoldLikePlainOnes) {
  const ScrambleVariant& v = *GetParam().variant;
  for (unsigned b = 0x20; b <= 0x7E; ++b) {
    const char c = static_cast<char>(b);
    // Folding after encoding must equal encoding after folding. If 'a' were stored as 'q', 'A'
    // would have to be stored as 'Q'. For a digit, which folding leaves alone, the rule means that
    // its stored form may not be a lower-case letter.
    EXPECT_EQ(Folded(static_cast<char>(v.encodeTable[b])),
              static_cast<char>(v.encodeTable[static_cast<uint8_t>(Folded(c))]))
        << "byte " << b;
  }
}

TEST_P(EveryTable, HidesEveryLetterAndDigit) {
  const ScrambleVariant& v = *GetParam().variant;
  for (unsigned b = 0; b < kByteCount; ++b) {
    // Goes further than letters and digits: each byte outside the fixed set must change, including
    // punctuation and the outer upper half.
    if (!IsFixedByte(b)) {
      EXPECT_NE(v.encodeTable[b], b) << "byte " << b << " is stored as itself";
    }
  }
}

// Adding 2 to the name pointer skips "0x", giving v0200 and v0300.
INSTANTIATE_TEST_SUITE_P(Variants, EveryTable, ::testing::ValuesIn(kVariants),
                         [](const auto& testInfo) { return std::string("v") + (testInfo.param.name + 2); });

TEST(ScrambleVariants, CarryTheirMarkersAndDifferentTables) {
  EXPECT_STREQ(kScrambleVariant0200.marker, "0x0200");
  EXPECT_STREQ(kScrambleVariant0300.marker, "0x0300");
  unsigned differing = 0;
  for (unsigned b = 0; b < kByteCount; ++b) {
    differing += kScrambleVariant0200.encodeTable[b] != kScrambleVariant0300.encodeTable[b];
  }
  EXPECT_GT(differing, 0u);
  // The marker names must differ too, or one variant's marker test would read
  // the other's marker section.
  char section0200[8] = {}, section0300[8] = {};
  // EncodeText adds no terminator after 6 translated bytes, so the zeroed 8-byte buffers supply
  // the one that the string comparison needs.
  EncodeText(kScrambleVariant0200.encodeTable, section0200, "SSDATA", 6);
  EncodeText(kScrambleVariant0300.encodeTable, section0300, "SSDATA", 6);
  EXPECT_STRNE(section0200, section0300);
}

// ---- Translation routines --------------------------------------------------

const ScrambleTable& Encode() { return kScrambleVariant0300.encodeTable; }
const ScrambleTable& Decode() { return kScrambleVariant0300.decodeTable; }

TEST(EncodeText, ZeroFillsNBytesAndStopsAtTheSourceTerminator) {
  char destination[8];
  memset(destination, 'X', sizeof destination);
  // The terminator sits inside the 5 bytes asked for, so 'c' and 'd' must not be translated, yet
  // the fill still runs to byte 4.
  const char source[] = {'a', 'b', '\0', 'c', 'd'};
  EXPECT_EQ(EncodeText(Encode(), destination, source, 5), destination);
  EXPECT_EQ(static_cast<uint8_t>(destination[0]), Encode()['a']);
  EXPECT_EQ(static_cast<uint8_t>(destination[1]), Encode()['b']);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(destination[i], '\0') << "byte " << i;
  for (int i = 5; i < 8; ++i) EXPECT_EQ(destination[i], 'X') << "byte " << i << " is past n";
}

TEST(EncodeText, WritesNoTerminatorAfterNTranslatedBytes) {
  char destination[4] = {'X', 'X', 'X', 'X'};
  EncodeText(Encode(), destination, "abcdef", 3);
  EXPECT_EQ(static_cast<uint8_t>(destination[2]), Encode()['c']);
  EXPECT_EQ(destination[3], 'X');
}

TEST(EncodeText, TranslatesInPlace) {
  char text[] = "Port03";
  // With source and destination the same, zeroing the destination before reading the source would
  // erase the text, and the round trip would give an empty string.
  EncodeText(Encode(), text, text, 6);
  char back[8] = {};
  DecodeText(Decode(), back, text, 6);
  EXPECT_STREQ(back, "Port03");
  EXPECT_STRNE(text, "Port03");
}

TEST(EncodeText, NullSourceOrNonPositiveCountLeavesOnlyTheZeroFill) {
  char destination[4] = {'X', 'X', 'X', 'X'};
  EncodeText(Encode(), destination, nullptr, 2);
  EXPECT_EQ(destination[0], '\0');
  EXPECT_EQ(destination[1], '\0');
  EXPECT_EQ(destination[2], 'X');
  // A count of 0 or less must write nothing, not even the fill.
  for (int32_t n : {0, -1}) {
    char untouched[2] = {'X', 'X'};
    EncodeText(Encode(), untouched, "ab", n);
    EXPECT_EQ(untouched[0], 'X') << "n " << n;
  }
  EXPECT_EQ(EncodeText(Encode(), nullptr, "ab", 2), nullptr);
}

TEST(DecodeText, RestoresEveryNonZeroByte) {
  char plain[kByteCount] = {};
  // Stores bytes 1 to 255 at indexes 0 to 254. Zero is left out because it would end the
  // translation; the last element stays 0 and is compared too.
  for (unsigned b = 1; b < kByteCount; ++b) plain[b - 1] = static_cast<char>(b);
  char stored[kByteCount] = {}, back[kByteCount] = {};
  EncodeText(Encode(), stored, plain, kByteCount - 1);
  DecodeText(Decode(), back, stored, kByteCount - 1);
  EXPECT_EQ(memcmp(back, plain, kByteCount), 0);
}

TEST(DecodeBlock, TranslatesPastTerminatorsSoAWholeListIsDecoded) {
  const char plainList[] = "Speed\0Name10\0";  // two names and the list's own terminator
  // 14 bytes: "Speed" with its terminator is 6, "Name10" with its own is 7, and the literal's
  // implicit zero closes the list.
  constexpr int32_t kListBytes = sizeof plainList;
  char stored[kListBytes], back[kListBytes];
  DecodeBlock(Encode(), stored, plainList, kListBytes);  // the same lookup, with the other table
  DecodeBlock(Decode(), back, stored, kListBytes);
  EXPECT_EQ(memcmp(back, plainList, kListBytes), 0);
  EXPECT_EQ(stored[5], '\0');
  // Index 6 starts the second name. EncodeText would have stopped at the zero in index 5.
  EXPECT_NE(stored[6], 'N');
}

}  // namespace
}  // namespace vantor
