#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/format/ini_number.h"
#include "tests/profile/engine/engine_test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::FixturePath;
using test::WriteBytes;

constexpr uint32_t kBigBuffer = 256;
constexpr char kDefault[] = "dflt";
constexpr char kFiller = '#';

struct ValueCase {
  const char* section;
  const char* key;
  uint32_t size;
  int32_t result;
  const char* out;
};

// reader.ini: sections Alpha and alpha, a header hidden in a value, a
// spaced header with a note, an empty name, a commented header and a name
// with an upper-half letter.
TEST(IniReadStringTest, ReadsValuesByTheLineRules) {
  const ValueCase cases[] = {
      {"Alpha", "x", kBigBuffer, 1, "2"},  // the later section of the same name wins
      {"  alpha\t", "X ", kBigBuffer, 1, "2"},
      {"Alpha", "dup", kBigBuffer, 6, "second"},
      {"Alpha", "quoted", kBigBuffer, 11, "hello world"},
      {"Alpha", "apos", kBigBuffer, 6, "single"},
      {"Alpha", "open", kBigBuffer, 9, "\"unclosed"},
      {"Alpha", "empty", kBigBuffer, 0, ""},
      {"Alpha", "pair", kBigBuffer, 0, ""},
      {"Alpha", "mixed", kBigBuffer, 6, "\"both'"},  // the marks must be alike
      {"Alpha", "lone", kBigBuffer, 1, "\""},
      {"Alpha", "note", kBigBuffer, 19, "value ; with a note"},
      {"Alpha", ";comment", kBigBuffer, 0, kDefault},
      {"Alpha", "comment", kBigBuffer, 0, kDefault},
      {"Alpha", "semi", kBigBuffer, 0, kDefault},
      {"Alpha", "bracket", kBigBuffer, 0, kDefault},  // that line is the header of Gamma
      {"Alpha", "key before", kBigBuffer, 0, kDefault},
      {"Spaced Name", "spaced", kBigBuffer, 3, "yes"},
      {"", "emptyname", kBigBuffer, 1, "1"},
      {"", "hidden", kBigBuffer, 1, "1"},  // [semi;colon] is a comment inside []
      {"semi;colon", "hidden", kBigBuffer, 0, kDefault},
      {"\xE4rger", "k", kBigBuffer, 0, kDefault},
      {"\xC4RGER", "k", kBigBuffer, 5, "upper"},
      {"Missing", "x", kBigBuffer, 0, kDefault},
      {"Alpha", "note", 6, 5, "value"},
      {"Alpha", "quoted", 6, 5, "\"hell"},  // the cut lost the closing mark
      {"Alpha", "dup", 1, 0, ""},
      {"Missing", "x", 3, 0, "df"},
  };
  const std::string path = FixturePath("reader.ini");
  for (const ValueCase& c : cases) {
    char out[kBigBuffer + 1];
    memset(out, kFiller, sizeof(out));
    EXPECT_EQ(IniReadString(c.section, c.key, kDefault, out, c.size, path.c_str()), c.result)
        << c.section << "/" << c.key;
    EXPECT_STREQ(out, c.out) << c.section << "/" << c.key;
    EXPECT_EQ(out[c.size], kFiller) << "wrote past size for " << c.section << "/" << c.key;
  }
}

TEST(IniReadStringTest, WithoutAFileGivesTheDefaultAndItsLength) {
  TempDirectory dir;
  const std::string missing = dir.Path("missing.ini");
  char out[kBigBuffer];
  EXPECT_EQ(IniReadString("s", "k", kDefault, out, kBigBuffer, missing.c_str()), 4);
  EXPECT_STREQ(out, kDefault);
  memset(out, kFiller, sizeof(out));
  EXPECT_EQ(IniReadString("s", "k", kDefault, out, 3, missing.c_str()), 2);
  EXPECT_STREQ(out, "df");
  EXPECT_EQ(out[3], kFiller);
  // A directory is no file, also in the list modes.
  EXPECT_EQ(IniReadString(nullptr, nullptr, kDefault, out, kBigBuffer, dir.Path().c_str()), 4);
  EXPECT_STREQ(out, kDefault);
}

TEST(IniReadStringTest, NullArgumentsAndAnEmptyBufferLeaveOutUntouched) {
  const std::string path = FixturePath("reader.ini");
  char out[8];
  memset(out, kFiller, sizeof(out));
  EXPECT_EQ(IniReadString("Alpha", "x", nullptr, out, sizeof(out), path.c_str()), 0);
  EXPECT_EQ(IniReadString("Alpha", "x", kDefault, nullptr, sizeof(out), path.c_str()), 0);
  EXPECT_EQ(IniReadString("Alpha", "x", kDefault, out, sizeof(out), nullptr), 0);
  EXPECT_EQ(IniReadString("Alpha", "x", kDefault, out, 0, path.c_str()), 0);
  for (char c : out) EXPECT_EQ(c, kFiller);
}

struct ListCase {
  const char* section;  // null: the section names
  uint32_t size;
  int32_t result;
  std::string out;  // with every terminator, the final one included
};

// lists.ini: sections a, bb and A; a holds k1 and k2 around a comment, A
// holds k1 again.
TEST(IniReadStringTest, ListsNamesWithTheirCountsAndCuts) {
  using namespace std::string_literals;
  const ListCase cases[] = {
      {nullptr, 100, 7, "a\0bb\0A\0\0"s},
      {nullptr, 6, 5, "a\0bb\0\0"s},
      {nullptr, 5, 3, "a\0b\0\0"s},  // cut: size - 2
      {nullptr, 2, 0, "\0"s},
      {nullptr, 1, 0, "\0"s},
      {"A", 100, 9, "k1\0k2\0k1\0\0"s},
      {"a", 6, 4, "k1\0k\0\0"s},
      {"a", 5, 3, "k1\0\0"s},
      {"bb", 100, 3, "k3\0\0"s},
      {"missing", 100, 0, "\0"s},
  };
  const std::string path = FixturePath("lists.ini");
  for (const ListCase& c : cases) {
    char out[kBigBuffer + 1];
    memset(out, kFiller, sizeof(out));
    const char* name = c.section != nullptr ? c.section : "(sections)";
    EXPECT_EQ(IniReadString(c.section, nullptr, kDefault, out, c.size, path.c_str()), c.result) << name;
    EXPECT_EQ(std::string(out, c.out.size()), c.out) << name << " size " << c.size;
    EXPECT_EQ(out[c.size], kFiller) << "wrote past size for " << name << " size " << c.size;
  }
}

TEST(IniReadStringTest, FileWithoutHeadersListsNothing) {
  TempDirectory dir;
  const std::string path = dir.Path("plain.ini");
  WriteBytes(path, "a=1\n; note\n");
  char out[kBigBuffer];
  memset(out, kFiller, sizeof(out));
  EXPECT_EQ(IniReadString(nullptr, nullptr, kDefault, out, kBigBuffer, path.c_str()), 0);
  // The list's one terminator over the default put there first.
  EXPECT_EQ(std::string(out, sizeof(kDefault)), std::string("\0flt\0", sizeof(kDefault)));
}

// An over-long line counts by its first piece; its tail is drained and
// poses neither as a key nor as a header.
TEST(IniReadStringTest, ReadsOverLongLinesByTheirFirstPiece) {
  TempDirectory dir;
  const std::string path = dir.Path("long.ini");
  const std::string value(kMaxPieceLength + 100, 'v');
  const std::string comment = ";" + std::string(kMaxPieceLength - 1, 'c');
  const std::string note = "n=" + std::string(kMaxPieceLength - 2, 'n');
  WriteBytes(path, "[s]\nk=" + value + "\n" + comment + "x=1\n" + note + "[t]\ny=2\n");
  std::string out(kLineBufferSize + 1, kFiller);
  EXPECT_EQ(IniReadString("s", "k", kDefault, out.data(), static_cast<uint32_t>(out.size()), path.c_str()),
            static_cast<int32_t>(kMaxPieceLength - 2));
  EXPECT_EQ(std::string(out.c_str()), value.substr(0, kMaxPieceLength - 2));
  EXPECT_EQ(IniReadString("s", "x", kDefault, out.data(), static_cast<uint32_t>(out.size()), path.c_str()),
            0);
  EXPECT_STREQ(out.c_str(), kDefault);
  EXPECT_EQ(IniReadString("s", "y", kDefault, out.data(), static_cast<uint32_t>(out.size()), path.c_str()),
            1);
  EXPECT_STREQ(out.c_str(), "2");
  EXPECT_EQ(IniReadString(nullptr, nullptr, kDefault, out.data(), 16, path.c_str()), 2);
  EXPECT_EQ(std::string(out.data(), 3), std::string("s\0\0", 3));
  EXPECT_EQ(IniReadString("s", nullptr, kDefault, out.data(), 16, path.c_str()), 6);
  EXPECT_EQ(std::string(out.data(), 7), std::string("k\0n\0y\0\0", 7));
  // A caller's name beyond the limit matches nothing, not even itself.
  const std::string overLong(kMaxNameLength + 1, 'n');
  WriteBytes(path, "[" + overLong + "]\n" + overLong + "=1\n");
  EXPECT_EQ(IniReadString(overLong.c_str(), overLong.c_str(), kDefault, out.data(), 16, path.c_str()), 0);
  EXPECT_STREQ(out.c_str(), kDefault);
}

TEST(IniReadIntTest, ReadsNumbersByTheirRules) {
  struct Case {
    const char* key;
    int32_t expected;
  };
  constexpr int32_t kIntDefault = 77;
  const Case cases[] = {
      {"lower", 31},
      {"upper", 0},
      {"neg", -7},
      {"mixed", 12},
      {"none", kIntDefault},
      {"empty", kIntDefault},
      {"spaced", 42},
      {"allbits", -1},
      {"over", -1},
      {"quoted", 5},
      {"missing", kIntDefault},
  };
  const std::string path = FixturePath("numbers.ini");
  for (const Case& c : cases)
    EXPECT_EQ(IniReadInt("n", c.key, kIntDefault, path.c_str()), c.expected) << c.key;
  EXPECT_EQ(IniReadInt(nullptr, "lower", kIntDefault, path.c_str()), kIntDefault);
  EXPECT_EQ(IniReadInt("n", nullptr, kIntDefault, path.c_str()), kIntDefault);
  EXPECT_EQ(IniReadInt("n", "lower", kIntDefault, nullptr), kIntDefault);
  TempDirectory dir;
  EXPECT_EQ(IniReadInt("n", "lower", kIntDefault, dir.Path("missing.ini").c_str()), kIntDefault);
}

TEST(ParseNumberTest, FollowsStrtoulOfThirtyTwoBits) {
  EXPECT_EQ(ParseNumber(""), 0);
  EXPECT_EQ(ParseNumber("-5"), -5);
  EXPECT_EQ(ParseNumber(" \t12"), 12);
  EXPECT_EQ(ParseNumber("0x"), 0);
  EXPECT_EQ(ParseNumber("0x7fffffff"), 0x7fffffff);
  EXPECT_EQ(ParseNumber("4294967295"), -1);
  EXPECT_EQ(ParseNumber("4294967296"), -1);
  EXPECT_EQ(ParseNumber("-4294967296"), -1);
  EXPECT_EQ(ParseNumber("-4294967295"), 1);
  EXPECT_EQ(ParseNumber("abc"), 0);
  EXPECT_EQ(ParseNumber("0xg"), 0);
  EXPECT_EQ(ParseNumber("0x0x5"), 0);
  EXPECT_EQ(ParseNumber("0xAbC"), 0xABC);
  EXPECT_EQ(ParseNumber("0x100000000"), -1);
  EXPECT_EQ(ParseNumber("-0x1"), 0);  // decimal: the text does not begin with 0x
  EXPECT_EQ(ParseNumber("+8"), 8);
  EXPECT_EQ(ParseNumber("99999999999999999999999"), -1);
}

#ifdef _WIN32
// A file held open without sharing cannot be read: the default stays, also
// in a list mode.
TEST(IniReadStringTest, UnreadableFileLeavesTheDefault) {
  TempDirectory dir;
  const std::string path = test::CopyFixture(dir, "lists.ini");
  HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  char out[kBigBuffer];
  EXPECT_EQ(IniReadString("a", "k1", kDefault, out, kBigBuffer, path.c_str()), 0);
  EXPECT_STREQ(out, kDefault);
  EXPECT_EQ(IniReadString(nullptr, nullptr, kDefault, out, kBigBuffer, path.c_str()), 0);
  EXPECT_STREQ(out, kDefault);
  EXPECT_EQ(IniReadInt("a", "k1", 9, path.c_str()), 9);
  CloseHandle(lock);
  EXPECT_EQ(IniReadInt("bb", "k3", 9, path.c_str()), 3);
}

// Reads see CR LF files as lines; a lone CR is part of the text.
TEST(IniReadStringTest, ReadsCrLfFiles) {
  TempDirectory dir;
  const std::string path = dir.Path("crlf.ini");
  WriteBytes(path, "[s]\r\nk = a\rb \r\nq=\"x\"\r\n");
  char out[kBigBuffer];
  EXPECT_EQ(IniReadString("s", "k", kDefault, out, kBigBuffer, path.c_str()), 3);
  EXPECT_STREQ(out, "a\rb");
  EXPECT_EQ(IniReadString("s", "q", kDefault, out, kBigBuffer, path.c_str()), 1);
  EXPECT_STREQ(out, "x");
}
#endif

}  // namespace
}  // namespace vantor
