#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "profile/engine/ini_engine.h"
#include "profile/engine/format/ini_line.h"
#include "tests/profile/engine/engine_test_support.h"

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::ReadBytes;
using test::SetReadOnly;
using test::WriteBytes;

constexpr uint32_t kBuffer = 256;

std::string ReadValue(const std::string& path, const char* section, const char* key) {
  char out[kBuffer];
  IniReadString(section, key, "(none)", out, kBuffer, path.c_str());
  return out;
}

struct WriteCase {
  const char* what;
  const char* section;
  const char* key;
  const char* value;
  int result;
  const char* expected;  // the file afterwards, with line feeds; null: unchanged
};

// writer.ini: a loose comment and blank line, a header with blanks and a
// note, key lines with blanks, a blank line and a comment at the end of
// Main, then Next.
TEST(IniWriteStringTest, RewritesTheFileInThePlainForm) {
  const WriteCase cases[] = {
      {"set", "main", "NAME", "new", 1,
       "; leading comment\n\n[Main]\nname=new\nother=1 ; note\n\n;tail comment\n[Next]\na=1\n"},
      {"add after the section's last lines", "Main", "added", "v", 1,
       "; leading comment\n\n[Main]\nname=old\nother=1 ; note\n\n;tail comment\nadded=v\n[Next]\na=1\n"},
      {"add a section", "New", "k", "v", 1,
       "; leading comment\n\n[Main]\nname=old\nother=1 ; note\n\n;tail comment\n[Next]\na=1\n[New]\nk=v\n"},
      {"remove a key", "Main", "other", nullptr, 1,
       "; leading comment\n\n[Main]\nname=old\n\n;tail comment\n[Next]\na=1\n"},
      {"remove a section", "Main", nullptr, nullptr, 1, "; leading comment\n\n[Next]\na=1\n"},
      {"empty value", "Next", "a", "", 1,
       "; leading comment\n\n[Main]\nname=old\nother=1 ; note\n\n;tail comment\n[Next]\na=\n"},
      {"new name as passed", " Spaced ", "k", "v", 1,
       "; leading comment\n\n[Main]\nname=old\nother=1 ; note\n\n;tail comment\n[Next]\na=1\n[ Spaced "
       "]\nk=v\n"},
      {"remove a missing section", "Gone", nullptr, nullptr, 0, nullptr},
      {"remove a missing key", "Main", "gone", nullptr, 0, nullptr},
      {"remove a key of a missing section", "Gone", "name", nullptr, 0, nullptr},
      {"null section", nullptr, "name", "v", 0, nullptr},
  };
  const std::string original = ReadBytes(test::FixturePath("writer.ini"));
  for (const WriteCase& c : cases) {
    TempDirectory dir;
    const std::string path = test::CopyFixture(dir, "writer.ini");
    EXPECT_EQ(IniWriteString(c.section, c.key, c.value, path.c_str()), c.result) << c.what;
    EXPECT_EQ(ReadBytes(path), c.expected != nullptr ? OnDisk(c.expected) : original) << c.what;
    EXPECT_EQ(test::ListDirectory(dir), "writer.ini;") << c.what;
  }
}

TEST(IniWriteStringTest, CreatesAMissingFileOnlyForAFullWrite) {
  TempDirectory dir;
  const std::string path = dir.Path("new.ini");
  EXPECT_EQ(IniWriteString("S", nullptr, nullptr, path.c_str()), 0);
  EXPECT_EQ(IniWriteString("S", "K", nullptr, path.c_str()), 0);
  EXPECT_EQ(IniWriteString("S", "K", "V", nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(IniWriteString("S", "K", "V", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[S]\nK=V\n"));
  EXPECT_EQ(test::ListDirectory(dir), "new.ini;");
}

// Files of a given content, one change, the bytes afterwards and a read.
struct QuirkCase {
  const char* what;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  int result;
  const char* after;
  const char* readKey;  // read back from `section` afterwards
  const char* readValue;
};

TEST(IniWriteStringTest, KeepsTheDocumentedQuirks) {
  const QuirkCase cases[] = {
      {"first write, last read", "[d]\nk=1\nk=2\n", "d", "k", "3", 1, "[d]\nk=3\nk=2\n", "k", "2"},
      {"write into the second section of a name", "[d]\nx=1\n[D]\nk=1\n", "d", "k", "2", 1,
       "[d]\nx=1\n[D]\nk=2\n", "k", "2"},
      {"remove the first of two sections", "[d]\nk=1\n[d]\nk=2\n", "d", nullptr, nullptr, 1, "[d]\nk=2\n",
       "k", "2"},
      {"remove the last key, keep the header", "[d]\nk=1\n[e]\n", "d", "k", nullptr, 1, "[d]\n[e]\n", "k",
       "(none)"},
      {"bracketed value would make a header", "[s]\n", "s", "k", "[x]", 0, "[s]\n", "k", "(none)"},
      {"key with a semicolon would make a comment", "[s]\n", "s", "a;b", "1", 0, "[s]\n", "a;b", "(none)"},
      {"key with an equals sign would read as another key", "[s]\n", "s", "a=b", "1", 0, "[s]\n", "a",
       "(none)"},
      {"name with blanks found by its trimmed form", "[s]\n", " t ", "k", "v", 1, "[s]\n[ t ]\nk=v\n",
       nullptr, nullptr},
      {"removing the only section", "[only]\nk=1\n", "only", nullptr, nullptr, 0, "[only]\nk=1\n", "k", "1"},
      {"quotes are stored as passed", "[s]\n", "s", "q", "\"a b\"", 1, "[s]\nq=\"a b\"\n", "q", "a b"},
      {"line end added after a final comment", "[s]\nk=1\n;last", "s", "n", "2", 1, "[s]\nk=1\n;last\nn=2\n",
       "n", "2"},
      {"line end added before a new section", ";only a comment", "t", "n", "2", 1,
       ";only a comment\n[t]\nn=2\n", "n", "2"},
      {"a final line without line end stays so", "[s]\nk=1\n;last", "s", "k", "2", 1, "[s]\nk=2\n;last", "k",
       "2"},
  };
  for (const QuirkCase& c : cases) {
    TempDirectory dir;
    const std::string path = dir.Path("q.ini");
    WriteBytes(path, OnDisk(c.before));
    EXPECT_EQ(IniWriteString(c.section, c.key, c.value, path.c_str()), c.result) << c.what;
    EXPECT_EQ(ReadBytes(path), OnDisk(c.after)) << c.what;
    if (c.readKey != nullptr) {
      EXPECT_EQ(ReadValue(path, c.section, c.readKey), c.readValue) << c.what;
    }
  }
  TempDirectory dir;
  const std::string path = dir.Path("t.ini");
  ASSERT_EQ(IniWriteString(" t ", "k", "v", path.c_str()), 1);
  EXPECT_EQ(ReadValue(path, "T", "k"), "v");
}

// A line end in a name or value would write lines of its own; such writes
// and over-long texts are refused before the file is touched.
TEST(IniWriteStringTest, RefusesLineEndsAndOverLongTexts) {
  const std::string longest(kMaxNameLength, 'n');
  const std::string overLong(kMaxNameLength + 1, 'n');
  const std::string longValue(kMaxLineLength - 2 - kMaxNameLength, 'v');
  struct Case {
    const char* what;
    std::string section, key, value;
  };
  const Case cases[] = {
      {"line feed in the value", "s", "k", "v\n[evil]\nx=1"},
      {"carriage return in the value", "s", "k", "v\r"},
      {"line feed in the key", "s", "k\nx", "v"},
      {"line feed in the section", "s]\n[t", "k", "v"},
      {"over-long section", overLong, "k", "v"},
      {"over-long key", "s", overLong, "v"},
      {"over-long value", "s", "k", overLong},
      {"key line beyond one piece", "s", longest, longValue + "v"},
  };
  const std::string before = OnDisk("[s]\nk=1\n");
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string path = dir.Path("r.ini");
    WriteBytes(path, before);
    EXPECT_EQ(IniWriteString(c.section.c_str(), c.key.c_str(), c.value.c_str(), path.c_str()), 0) << c.what;
    EXPECT_EQ(ReadBytes(path), before) << c.what;
    const std::string missing = dir.Path("missing.ini");
    EXPECT_EQ(IniWriteString(c.section.c_str(), c.key.c_str(), c.value.c_str(), missing.c_str()), 0)
        << c.what;
    EXPECT_FALSE(std::filesystem::exists(missing)) << c.what;
  }
  TempDirectory dir;
  const std::string path = dir.Path("r.ini");
  WriteBytes(path, before);
  EXPECT_EQ(IniWriteString("s", longest.c_str(), longValue.c_str(), path.c_str()), 1);
  std::string out(kLineBufferSize, '#');
  EXPECT_EQ(IniReadString("s", longest.c_str(), "", out.data(), kLineBufferSize, path.c_str()),
            static_cast<int32_t>(longValue.size()));
  EXPECT_EQ(std::string(out.c_str()), longValue);
}

// Removing a section ignores the value, so no rule about values refuses it.
TEST(IniWriteStringTest, RemovingASectionIgnoresTheValue) {
  const std::string overLong(kMaxNameLength + 1, 'v');
  struct Case {
    const char* what;
    const char* value;
  };
  const Case cases[] = {
      {"line feed", "v\n[evil]\nx=1"}, {"carriage return", "v\r"}, {"over-long", overLong.c_str()}};
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string path = dir.Path("s.ini");
    WriteBytes(path, OnDisk("[s]\nk=1\n[t]\nm=2\n"));
    EXPECT_EQ(IniWriteString("s", nullptr, c.value, path.c_str()), 1) << c.what;
    EXPECT_EQ(ReadBytes(path), OnDisk("[t]\nm=2\n")) << c.what;
  }
}

// Lines longer than one read piece come back byte for byte unless the
// write changes them.
TEST(IniWriteStringTest, KeepsOverLongLinesWhole) {
  const std::string comment = ";" + std::string(kMaxPieceLength + 5, 'c') + "x=1\n";
  const std::string longKey = "k=" + std::string(kMaxPieceLength * 2, 'v') + "\n";
  const std::string longHeader = "[h]" + std::string(kMaxPieceLength, ' ') + "; note\n";
  const std::string before = "[s]\n" + comment + longKey + "o=1\n" + longHeader + "a=1\n";
  TempDirectory dir;
  const std::string path = dir.Path("long.ini");
  WriteBytes(path, OnDisk(before));
  ASSERT_EQ(IniWriteString("s", "o", "2", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\n" + comment + longKey + "o=2\n" + longHeader + "a=1\n"));
  ASSERT_EQ(IniWriteString("h", "a", "2", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\n" + comment + longKey + "o=2\n" + longHeader + "a=2\n"));
  // The long key line itself, once changed, is written in the plain form.
  ASSERT_EQ(IniWriteString("s", "k", "short", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\n" + comment + "k=short\no=2\n" + longHeader + "a=2\n"));
}

bool IsReadOnly(const std::string& path) {
  return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) ==
         std::filesystem::perms::none;
}

// A read-only file is written only when the caller asks for it, and loses
// the attribute only to a write that goes ahead: a refused one leaves the
// file and its attributes as they were.
TEST(IniWriteStringTest, MakesAReadOnlyFileWritableOnlyForAWriteThatGoesAhead) {
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    ReadOnlyFile readOnly;
    int result;
  };
  const Case cases[] = {
      {"the caller's own profile", "k", "2", ReadOnlyFile::kRefuse, 0},
      {"nothing to remove", "gone", nullptr, ReadOnlyFile::kMakeWritable, 0},
      {"a key that would not read back", "a;b", "2", ReadOnlyFile::kMakeWritable, 0},
      {"a hidden line in the file", "h", "2", ReadOnlyFile::kMakeWritable, 0},
      {"a write that goes ahead", "k", "2", ReadOnlyFile::kMakeWritable, 1},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string path = dir.Path("ro.ini");
    const std::string before = OnDisk(std::string("[s]\nk=1\n") + (c.key[0] == 'h' ? "[t]\rx=1\n" : ""));
    WriteBytes(path, before);
    SetReadOnly(path, true);
    EXPECT_EQ(IniWriteString("s", c.key, c.value, path.c_str(), c.readOnly), c.result) << c.what;
    EXPECT_EQ(IsReadOnly(path), c.result == 0) << c.what;
    EXPECT_EQ(ReadBytes(path) == before, c.result == 0) << c.what;
    SetReadOnly(path, false);
  }
}

// A NUL byte would be lost by a rewrite: the write is refused.
TEST(IniWriteStringTest, RefusesToRewriteAFileWithANulByte) {
  TempDirectory dir;
  const std::string path = dir.Path("zero.ini");
  const std::string before = OnDisk(std::string("[s]\nk=1\n;a\0b\n", 13));
  WriteBytes(path, before);
  EXPECT_EQ(IniWriteString("s", "k", "2", path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(ReadValue(path, "s", "k"), "1");
}

#ifdef _WIN32
// On disk every line ends with CR LF; a lone CR inside a kept line stays.
TEST(IniWriteStringTest, WritesCrLfAndKeepsLoneCarriageReturns) {
  TempDirectory dir;
  const std::string path = dir.Path("crlf.ini");
  WriteBytes(path, "[s]\r\n;a\rb\r\nk = 1\r\n\r\n");
  ASSERT_EQ(IniWriteString("s", "k", "2", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), "[s]\r\n;a\rb\r\nk=2\r\n\r\n");
  WriteBytes(path, "[s]\nk=1\n");  // line feeds alone on disk
  ASSERT_EQ(IniWriteString("s", "n", "2", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), "[s]\r\nk=1\r\nn=2\r\n");
}

// Text mode ends the file at a Ctrl-Z: a rewrite would drop what follows it,
// so such a file is not rewritten. A Ctrl-Z that ends the file is no loss.
TEST(IniWriteStringTest, RefusesToDropTextAfterACtrlZ) {
  TempDirectory dir;
  const std::string path = dir.Path("ctrlz.ini");
  const std::string marked = "[s]\r\nk=1\r\n\x1a[t]\r\nm=2\r\n";
  WriteBytes(path, marked);
  EXPECT_EQ(IniWriteString("s", "k", "2", path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), marked);
  EXPECT_EQ(test::ListDirectory(dir), "ctrlz.ini;");
  WriteBytes(path, "[s]\r\nk=1\r\n\x1a");
  EXPECT_EQ(IniWriteString("s", "k", "2", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), "[s]\r\nk=2\r\n");
}
#endif

}  // namespace
}  // namespace vantor
