// The scrambled-file writer of vantor.exe: it keeps every line's structure,
// adds the marker the library tests for, refuses what it cannot make
// faithfully, and unscrambling gives the plain file back.
#include "tools/scramble_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "profile/engine/format/ini_line.h"

namespace vantor::tool {
namespace {

// Runs profile files through ScrambleProfile and UnscrambleProfile and compares the results line
// by line or as whole text. Input comes from fixture files or from literal pieces, where a piece
// is one line with its line feed. The output is one string, which Split cuts into pieces again for
// ClassifyLine, DetectScrambleVariant or the way back. Expected text is built with Encoded from
// the variant's own table, so the tests pin down which parts of a line are encoded and not the
// table's contents.
const char* const kFixtures[] = {"reader.ini", "numbers.ini", "lists.ini", "writer.ini"};
// Pointers to the library's own variant objects, because detection returns such a pointer and the
// tests compare by address.
const ScrambleVariant* const kBothVariants[] = {&kScrambleVariant0200, &kScrambleVariant0300};

std::string FixturePath(const std::string& name) { return std::string(VANTOR_ENGINE_FIXTURES) + "/" + name; }

// ASSERT macros work only in functions that return void, so a failed read is recorded with EXPECT
// and the caller goes on with whatever pieces there are.
ProfilePieces ReadFixture(const std::string& name) {
  ProfilePieces pieces;
  std::string error;
  EXPECT_TRUE(ReadProfilePieces(FixturePath(name), pieces, error)) << error;
  return pieces;
}

// The reverse of Split, giving the text that an unscrambled file has to match.
std::string Joined(const ProfilePieces& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// The pieces of a text, split at its line feeds (every piece here is short).
ProfilePieces Split(const std::string& text) {
  ProfilePieces pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // One past the line feed, so that it stays with its line: "a\nb" gives "a\n" and "b". Text
    // that ends in a line feed leaves no empty piece behind.
    const size_t stop = end == std::string::npos ? text.size() : end + 1;
    pieces.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return pieces;
}

// Encoding keeps the length, so the output is sized from the input before EncodeText fills it.
std::string Encoded(const ScrambleVariant& v, const std::string& text) {
  std::string out(text.size(), '\0');
  EncodeText(v.encodeTable, out.data(), text.c_str(), int32_t(text.size()));
  return out;
}

TEST(ScrambleFile, EveryLineKeepsItsKindAndOnlyNamesAndValuesChange) {
  for (const char* fixture : kFixtures) {
    for (const ScrambleVariant* v : kBothVariants) {
      SCOPED_TRACE(std::string(fixture) + " " + v->marker);
      const ProfilePieces plain = ReadFixture(fixture);
      const ScrambleOutcome outcome = ScrambleProfile(*v, plain);
      // The loop below indexes both lists with one counter, so a failure here or a wrong line
      // count has to end the test.
      ASSERT_TRUE(outcome.ok) << outcome.error;
      const ProfilePieces scrambled = Split(outcome.text);
      // Two more lines: the marker section at the end.
      ASSERT_EQ(scrambled.size(), plain.size() + 2);
      for (size_t i = 0; i < plain.size(); ++i) {
        const LineInfo before = ClassifyLine(plain[i]);
        const LineInfo after = ClassifyLine(scrambled[i]);
        EXPECT_EQ(after.kind, before.kind) << plain[i];
        if (before.kind == LineKind::kOther) {
          // Lines that are neither header nor key line pass through byte for byte.
          EXPECT_EQ(scrambled[i], plain[i]);
        } else if (before.kind == LineKind::kHeader) {
          EXPECT_EQ(after.name, Encoded(*v, std::string(before.name)));
        } else {
          EXPECT_EQ(after.key, Encoded(*v, std::string(before.key)));
          EXPECT_EQ(after.value, Encoded(*v, std::string(before.value)));
        }
      }
      // The section name, the key and the marker value are each encoded by themselves; brackets
      // and the equals sign stay readable, which lets ClassifyLine work on scrambled lines.
      EXPECT_EQ(scrambled[plain.size()], "[" + Encoded(*v, "SSDATA") + "]\n");
      EXPECT_EQ(scrambled[plain.size() + 1], Encoded(*v, "VERSION") + "=" + Encoded(*v, v->marker) + "\n");
      EXPECT_EQ(DetectScrambleVariant(scrambled), v);
      EXPECT_EQ(DetectScrambleVariant(plain), nullptr);
    }
  }
}

// The marker section must be gone again, since the plain file never had it. The comparison is
// exact, so each fixture has to end in a line feed: scrambling adds a missing one and the way back
// cannot tell.
TEST(ScrambleFile, UnscramblingGivesThePlainFileBack) {
  for (const char* fixture : kFixtures) {
    for (const ScrambleVariant* v : kBothVariants) {
      SCOPED_TRACE(std::string(fixture) + " " + v->marker);
      const ProfilePieces plain = ReadFixture(fixture);
      const ScrambleOutcome scrambled = ScrambleProfile(*v, plain);
      ASSERT_TRUE(scrambled.ok) << scrambled.error;
      // Starts as null so that a call which never reports the variant fails the comparison below.
      const ScrambleVariant* found = nullptr;
      const ScrambleOutcome back = UnscrambleProfile(Split(scrambled.text), &found);
      ASSERT_TRUE(back.ok) << back.error;
      EXPECT_EQ(found, v);
      EXPECT_EQ(back.text, Joined(plain));
    }
  }
}

TEST(ScrambleFile, TheMarkerGoesOnALineOfItsOwnAfterEverySection) {
  // A last line without a line feed, and a key line before the first header.
  const ProfilePieces plain = {"loose=1\n", "[A]\n", "k=v"};
  const ScrambleOutcome outcome = ScrambleProfile(kScrambleVariant0200, plain);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const ProfilePieces lines = Split(outcome.text);
  // Three plain lines and the two of the marker section.
  ASSERT_EQ(lines.size(), 5u);
  // Without the added line feed the marker header would run on as part of this value and would not
  // be found as a section.
  EXPECT_EQ(lines[2], Encoded(kScrambleVariant0200, "k") + "=" + Encoded(kScrambleVariant0200, "v") + "\n");
  EXPECT_EQ(ClassifyLine(lines[3]).kind, LineKind::kHeader);
}

TEST(ScrambleFile, RefusesFilesItCannotScrambleFaithfully) {
  // The section name is compared without regard to case or the blanks around it, and the message
  // counts lines from 1.
  const ScrambleOutcome marker = ScrambleProfile(kScrambleVariant0300, {"[A]\n", " [ ssdata ] \n", "x=1\n"});
  EXPECT_FALSE(marker.ok);
  EXPECT_EQ(marker.error, "line 2: the file has a section [SSDATA], the name of the marker section");

  const ScrambleOutcome first = ScrambleProfile(kScrambleVariant0200, {"[A]\n", "x=1\n"});
  ASSERT_TRUE(first.ok);
  // The second run asks for the other variant: a file scrambled in either one is refused,
  // whichever is wanted now.
  const ScrambleOutcome twice = ScrambleProfile(kScrambleVariant0300, Split(first.text));
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.error, "the file is scrambled already (variant 0x0200)");

  // Names the scrambled readers cannot take, and a value stored as their
  // not-found sentinel, would read otherwise once scrambled.
  const std::string longName(256, 'n');
  const ScrambleOutcome longSection =
      ScrambleProfile(kScrambleVariant0200, {"[A]\n", "x=1\n", "[" + longName + "]\n"});
  EXPECT_FALSE(longSection.ok);
  EXPECT_EQ(longSection.error,
            "line 3: a name of 256 characters; the scrambled readers find none longer than 255");
  const ScrambleOutcome longKey = ScrambleProfile(kScrambleVariant0200, {"[A]\n", longName + "=1\n"});
  EXPECT_FALSE(longKey.ok);
  // Dropping one character leaves 255, the longest name accepted, both as a section and as a key.
  EXPECT_TRUE(
      ScrambleProfile(kScrambleVariant0200, {"[" + longName.substr(1) + "]\n", longName.substr(1) + "=1\n"})
          .ok);
  for (const ScrambleVariant* v : kBothVariants) {
    std::string sentinel(4, '\0');
    // Decoding "NONE" yields the plain text that this variant's table encodes to "NONE". It is
    // written in quotes below, so the check has to look at the value inside them.
    DecodeText(v->decodeTable, sentinel.data(), "NONE", 4);
    const ScrambleOutcome outcome = ScrambleProfile(*v, {"[A]\n", "k=\"" + sentinel + "\"\n"});
    EXPECT_FALSE(outcome.ok) << v->marker;
    EXPECT_EQ(outcome.error,
              "line 2: the value of k is stored as \"NONE\" in this variant, which its readers take for a "
              "missing value");
    EXPECT_TRUE(ScrambleProfile(*v, {"[A]\n", "k=NONE\n"}).ok) << "a plain NONE is stored encoded";
  }

  // The variant is an optional result: null may be passed for it.
  const ScrambleOutcome plain = UnscrambleProfile({"[A]\n", "x=1\n"}, nullptr);
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(plain.error, "the file carries no marker of a scrambled format (0x0300 or 0x0200)");
}

TEST(ScrambleFile, DetectionFollowsTheLibrarysOrderAndRules) {
  const ScrambleVariant& v2 = kScrambleVariant0200;
  const ScrambleVariant& v3 = kScrambleVariant0300;
  const std::string marker2 =
      "[" + Encoded(v2, "SSDATA") + "]\n" + Encoded(v2, "VERSION") + "=" + Encoded(v2, "0x0200") + "\n";
  const std::string marker3 =
      "[" + Encoded(v3, "SSDATA") + "]\n" + Encoded(v3, "VERSION") + "=" + Encoded(v3, "0x0300") + "\n";
  // Both markers: "0x0300" is tested first.
  EXPECT_EQ(DetectScrambleVariant(Split(marker2 + marker3)), &v3);
  EXPECT_EQ(DetectScrambleVariant(Split(marker3 + marker2)), &v3);
  // The marker in quotes reads the same; the other variant's value does not count.
  const std::string quoted =
      "[" + Encoded(v2, "SSDATA") + "]\n" + Encoded(v2, "VERSION") + "=\"" + Encoded(v2, "0x0200") + "\"\n";
  EXPECT_EQ(DetectScrambleVariant(Split(quoted)), &v2);
  const std::string wrong =
      "[" + Encoded(v2, "SSDATA") + "]\n" + Encoded(v2, "VERSION") + "=" + Encoded(v2, "0x0300") + "\n";
  EXPECT_EQ(DetectScrambleVariant(Split(wrong)), nullptr);
  // The marker in plain text is no marker.
  EXPECT_EQ(DetectScrambleVariant({"[SSDATA]\n", "VERSION=0x0200\n"}), nullptr);
}

// Only the VERSION line is taken out here. The [SSDATA] header stays because another key still
// needs it; a section holding nothing but the marker disappears whole.
TEST(ScrambleFile, UnscrambleKeepsWhatElseAMarkerSectionHolds) {
  const ScrambleVariant& v = kScrambleVariant0300;
  const std::string text = "[" + Encoded(v, "A") + "]\n" + Encoded(v, "x") + "=" + Encoded(v, "1") + "\n" +
                           "[" + Encoded(v, "SSDATA") + "]\n" + Encoded(v, "VERSION") + "=" +
                           Encoded(v, "0x0300") + "\n" + Encoded(v, "extra") + "=" + Encoded(v, "kept") +
                           "\n";
  const ScrambleOutcome back = UnscrambleProfile(Split(text), nullptr);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.text, "[A]\nx=1\n[SSDATA]\nextra=kept\n");
}

TEST(ScrambleFile, FilesAreReadAsTheEngineReadsThem) {
  ProfilePieces pieces;
  std::string error;
  EXPECT_FALSE(ReadProfilePieces(FixturePath("no-such-file.ini"), pieces, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);

  const std::string path = testing::TempDir() + "scramble_file_test.ini";
  // With "k=" and the line feed the line has 9003 characters, more than one piece holds but no
  // more than two.
  const std::string longValue(9000, 'v');
  ASSERT_TRUE(WriteProfileText(path, "[A]\nk=" + longValue + "\n", error)) << error;
  ASSERT_TRUE(ReadProfilePieces(path, pieces, error)) << error;
  // A line longer than the engine's buffer arrives in pieces, each its own line.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].size(), kMaxPieceLength);
  const ScrambleOutcome outcome = ScrambleProfile(kScrambleVariant0200, pieces);
  ASSERT_TRUE(outcome.ok);
  // The first piece of the long line is a key line; the rest has no equals
  // sign and is kept as it is.
  const size_t firstPart = kMaxPieceLength - 2;
  // The encoded value is followed directly by the unencoded rest, as the second piece was passed
  // through unchanged.
  const std::string line = Encoded(kScrambleVariant0200, "k") + "=" +
                           Encoded(kScrambleVariant0200, std::string(firstPart, 'v')) +
                           std::string(longValue.size() - firstPart, 'v') + "\n";
  // The line feed in front ties the match to the start of a line.
  EXPECT_NE(outcome.text.find("\n" + line), std::string::npos);

  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The length is given because the text holds a NUL: four bytes for the header line, three for
  // "k=a", then the NUL, "b" and the line feed make 10.
  std::fwrite("[A]\nk=a\0b\n", 1, 10, file);
  std::fclose(file);
  EXPECT_FALSE(ReadProfilePieces(path, pieces, error));
  EXPECT_NE(error.find("holds a NUL byte"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vantor::tool
