/*
 * Checks how one INI line is trimmed, compared by name and classified, then how a stream is cut
 * into lines. The string tests call the rules directly, and the exhaustive one takes ClassifyLine
 * and NamesMatch as the reference for PreparedName. The LineReader tests fill a temporary stream,
 * rewind it and read it back, so each expectation there depends on the reads before it.
 */
#include "profile/engine/format/ini_line.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "support/line_reader.h"

namespace vantor {
namespace {

TEST(IniLineTest, TrimRemovesOnlyTheFourBlanks) {
  EXPECT_EQ(Trim(std::string_view(" \t\r\n a b \n\r\t ")), "a b");
  EXPECT_EQ(Trim(std::string_view("\va\f")), "\va\f");
  EXPECT_EQ(Trim(std::string_view(" \t ")), "");
  std::string inPlace = "  key\t";
  Trim(inPlace);
  EXPECT_EQ(inPlace, "key");
}

TEST(IniLineTest, NamesMatchFoldsOnlyAsciiLetters) {
  struct Case {
    const char* first;
    const char* second;
    bool match;
  };
  // The bytes of '[' and '{' differ by 0x20 just as 'A' and 'a' do, so folding by that bit alone
  // would make "key[" match "KEY{". Blanks count inside a name but not around it.
  const Case cases[] = {
      {"Section", "SECTION", true},   {"  section\t", "SECTION", true},
      {"a b", "A  B", false},         {"\xE4rger", "\xC4RGER", false},
      {"\xC4rger", "\xC4RGER", true}, {"", "  ", true},
      {"key[", "KEY{", false},        {"x", "xx", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NamesMatch(c.first, c.second), c.match) << c.first << " / " << c.second;
  const std::string longest(kMaxNameLength, 'n');
  EXPECT_TRUE(NamesMatch(longest, longest));
  const std::string overLong(kMaxNameLength + 1, 'n');
  EXPECT_FALSE(NamesMatch(overLong, overLong));
}

TEST(IniLineTest, ClassifiesHeaderBeforeKeyAndHonoursSemicolons) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* name;  // header name, or key
    const char* value;
  };
  // A ';' before the ']' voids the header, and one before the '=' voids the key; a later one
  // starts a note or belongs to the value. In "k=v] [w" the ']' comes first, so the line falls
  // back to a key.
  const Case cases[] = {
      {"[Main]\n", LineKind::kHeader, "Main", ""},
      {" x [ Main ] y ; note\n", LineKind::kHeader, "Main", ""},
      {"[]\n", LineKind::kHeader, "", ""},
      {"[a;b]\n", LineKind::kOther, "", ""},
      {";[a]\n", LineKind::kOther, "", ""},
      {"][\n", LineKind::kOther, "", ""},
      {"k=[Other]\n", LineKind::kHeader, "Other", ""},
      {"k=v] [w\n", LineKind::kKey, "k", "v] [w"},
      {" key = a ; b \r\n", LineKind::kKey, "key", "a ; b"},
      {"=v\n", LineKind::kKey, "", "v"},
      {"k=\n", LineKind::kKey, "k", ""},
      {"a;b=c\n", LineKind::kOther, "", ""},
      {"a=b=c\n", LineKind::kKey, "a", "b=c"},
      {"plain text\n", LineKind::kOther, "", ""},
  };
  for (const Case& c : cases) {
    const LineInfo info = ClassifyLine(c.line);
    EXPECT_EQ(info.kind, c.kind) << c.line;
    // The one name column stands for two fields, so a kOther row with "" demands an empty key.
    EXPECT_EQ(info.kind == LineKind::kHeader ? info.name : info.key, c.name) << c.line;
    EXPECT_EQ(info.value, c.value) << c.line;
  }
}

// MayStartAt may rule out a header only when no header line "[" + text can
// have the name: a few cases each way, then every short line over a small
// alphabet against the line rules themselves.
TEST(IniLineTest, MayStartAtRulesOutOnlyHeadersThatCannotHaveTheName) {
  struct Case {
    const char* name;
    const char* text;  // what follows the '['
    bool may;
  };
  // A text that ends too soon cannot settle the question and has to pass: "Print" may go on to
  // "Printer". A leading blank passes too, even in " x]", where the name does not follow.
  const Case cases[] = {
      {"Printer", "Printer]\r\n", true},
      {"Printer", "pRINTER ]", true},
      {"Printer", "Printes]", false},
      {"Printer", "Pointer]", false},
      {"Printer", " x]", true},
      {"Printer", "Print", true},
      {" Printer ", "Printer]", true},
      {"", "x]", true},
      {"ab", "aB]", true},
      {"a", "A]", true},
      {"a", "b]", false},
      {"[", "[]", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreparedName(c.name).MayStartAt(c.text), c.may) << c.name << " / " << c.text;
  EXPECT_FALSE(PreparedName(std::string(kMaxNameLength + 1, 'n')).MayStartAt("n]"));
  EXPECT_FALSE(PreparedName("ab").MayStartAt(std::string_view("a\0]", 3)));  // the line ends at a NUL

  const char kAlphabet[] = {'a', 'B', 'b', ' ', '\t', ']', '[', ';', '=', '\0', '\r', '\n'};
  constexpr size_t kLetters = sizeof(kAlphabet);
  constexpr size_t kLongest = 5;
  for (const char* name : {"ab", "B", "a b", "Ba"}) {
    const PreparedName prepared(name);
    std::string text;
    for (size_t length = 0; length <= kLongest; ++length) {
      size_t combinations = 1;
      for (size_t i = 0; i < length; ++i) combinations *= kLetters;
      for (size_t n = 0; n < combinations; ++n) {
        text.clear();
        // Reads n as a number in base 12, lowest digit first: with length 2, n = 12 has the digits
        // 0 and 1 and gives "aB". Counting n up to 12^length thus visits each text of that length
        // once.
        for (size_t i = 0, rest = n; i < length; ++i, rest /= kLetters) text += kAlphabet[rest % kLetters];
        const std::string line = "[" + text;
        const LineInfo info = ClassifyLine(line);
        if (info.kind == LineKind::kHeader && NamesMatch(info.name, name)) {
          ASSERT_TRUE(prepared.MayStartAt(text)) << name << " / " << text;
        }
      }
    }
  }
}

// A line longer than the buffer arrives in pieces of kMaxPieceLength; a NUL
// byte inside a piece is noticed, and so is the line end behind it.
TEST(LineReaderTest, SplitsLongLinesAndNoticesNulBytes) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string longLine(kMaxPieceLength + 10, 'c');
  const std::string text = longLine + std::string("\nab\0cd\nx\0y\0z\nlast", 17);
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  LineReader reader(file);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), longLine.substr(0, kMaxPieceLength));
  EXPECT_FALSE(reader.EndsLine());
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), std::string(10, 'c') + "\n");
  EXPECT_TRUE(reader.EndsLine());
  ASSERT_TRUE(reader.Next());
  // The piece stops at the NUL and leaves out "cd", yet the line feed behind it is consumed, so
  // the next piece starts at "x".
  EXPECT_EQ(reader.piece(), "ab");
  EXPECT_TRUE(reader.HeldNul());
  EXPECT_TRUE(reader.EndsLine());
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), "x");
  EXPECT_TRUE(reader.HeldNul());
  EXPECT_TRUE(reader.EndsLine());
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), "last");
  // HeldNul speaks of the current piece and is false again here. The stream ends without a line
  // feed, which leaves EndsLine false but is no failure.
  EXPECT_FALSE(reader.HeldNul());
  EXPECT_FALSE(reader.EndsLine());
  EXPECT_FALSE(reader.Next());
  EXPECT_FALSE(reader.Failed());
  fclose(file);
}

// Draining stops at the line end, also one behind a NUL byte, and at the
// end of the stream.
TEST(LineReaderTest, SkipsTheRestOfALine) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string text = std::string(2 * kMaxPieceLength + 5, 'a') + "\nnext\n" +
                           std::string(kMaxPieceLength, 'b') + std::string("\0b\nafter\n", 9) +
                           std::string(kMaxPieceLength + 1, 'c');
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  LineReader reader(file);
  ASSERT_TRUE(reader.Next());
  // After the first piece, kMaxPieceLength + 5 letters and the line feed are still to come, so
  // draining takes more than one further piece.
  reader.SkipRestOfLine();
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), "next\n");
  reader.SkipRestOfLine();  // already at its end: reads nothing
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), std::string(kMaxPieceLength, 'b'));
  // The b's fill a piece exactly, so the NUL opens the next one; a drain that missed the line feed
  // behind it would swallow "after" as well.
  reader.SkipRestOfLine();
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.piece(), "after\n");
  ASSERT_TRUE(reader.Next());
  // One 'c' without a line feed is left, so here the end of the stream stops the drain.
  reader.SkipRestOfLine();
  EXPECT_FALSE(reader.Next());
  fclose(file);
}

}  // namespace
}  // namespace vantor
