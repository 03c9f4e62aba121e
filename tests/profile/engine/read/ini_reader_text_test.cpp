// Reads of files whose bytes are unusual as text: no final line end, empty
// files, NUL bytes (a line is read up to its first one), lone carriage
// returns, empty keys, sections entered again, and on Windows the Ctrl-Z
// that ends a text-mode stream. Whatever way a read scans the file, it must
// see the lines that a stream read line by line shows.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "profile/engine/ini_engine.h"
#include "tests/profile/engine/engine_test_support.h"

namespace vantor {
namespace {

using namespace std::string_literals;
using support::TempDirectory;
using test::WriteBytes;

constexpr uint32_t kSize = 64;
constexpr char kDefault[] = "dflt";
constexpr char kFiller = '#';

struct TextCase {
  const char* what;
  std::string bytes;  // on disk, as they are
  const char* section;
  const char* key;
  int32_t result;
  const char* out;
};

void ExpectValues(const TextCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const TextCase& c = cases[i];
    TempDirectory dir;
    const std::string path = dir.Path("text.ini");
    WriteBytes(path, c.bytes);
    char out[kSize + 1];
    memset(out, kFiller, sizeof out);
    EXPECT_EQ(IniReadString(c.section, c.key, kDefault, out, kSize, path.c_str()), c.result) << c.what;
    EXPECT_STREQ(out, c.out) << c.what;
    EXPECT_EQ(out[kSize], kFiller) << c.what;
  }
}

TEST(IniReadTextTest, ValuesAreReadFromTheLinesAStreamShows) {
  const TextCase cases[] = {
      {"no line end at the end", "[s]\nk=1"s, "s", "k", 1, "1"},
      {"empty file", ""s, "s", "k", 0, kDefault},
      {"adjacent headers of one name", "[s]\n[S]\nk=1\n[t]\nk=2\n[s]\nk=3\n"s, "s", "k", 1, "3"},
      {"a value's header enters the section again", "[s]\nk=1\n[t]\nv=[s]\nk=2\n"s, "s", "k", 1, "2"},
      {"a value's header ends the section", "[s]\nk=1\n[t]\nv=[s]\nk=2\n"s, "t", "k", 0, kDefault},
      {"NUL ends the value", "[s]\nk=ab\0cd\n"s, "s", "k", 2, "ab"},
      {"NUL hides a header", "[s]\nx\0[t]\nk=1\n"s, "s", "k", 1, "1"},
      {"NUL-hidden header is no section", "[s]\nx\0[t]\nk=1\n"s, "t", "k", 0, kDefault},
      {"NUL at the start hides a key", "[s]\n\0k=1\nm=2\n"s, "s", "k", 0, kDefault},
      {"line after a NUL line", "[s]\n\0k=1\nm=2\n"s, "s", "m", 1, "2"},
      {"carriage returns before the line end", "[s]\r\nk=1\r\r\n"s, "s", "k", 1, "1"},
      {"lone carriage return ends no line", "[s]\rk=1\n"s, "s", "k", 0, kDefault},
      {"empty key", "[s]\n=v\nk=1\n"s, "s", "", 1, "v"},
      {"tabs around key and value", "[s]\n\tk\t=\tv w\t\n"s, "s", "k", 3, "v w"},
      {"blank between quotes stays", "[s]\nk=\" \"\n"s, "s", "k", 1, " "},
  };
  ExpectValues(cases, sizeof cases / sizeof cases[0]);
}

struct ListCase {
  const char* what;
  std::string bytes;
  const char* section;  // null: the section names
  int32_t result;
  std::string out;  // every terminator included
};

void ExpectLists(const ListCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ListCase& c = cases[i];
    TempDirectory dir;
    const std::string path = dir.Path("list.ini");
    WriteBytes(path, c.bytes);
    char out[kSize + 1];
    memset(out, kFiller, sizeof out);
    EXPECT_EQ(IniReadString(c.section, nullptr, kDefault, out, kSize, path.c_str()), c.result) << c.what;
    EXPECT_EQ(std::string(out, c.out.size()), c.out) << c.what;
  }
}

TEST(IniReadTextTest, ListsCountTheLinesAStreamShows) {
  const ListCase cases[] = {
      {"empty file", ""s, nullptr, 0, "\0"s},
      {"a value's header is listed", "[s]\nv=[t]\n"s, nullptr, 4, "s\0t\0\0"s},
      {"NUL-hidden header is not", "[s]\nx\0[t]\n[u]\n"s, nullptr, 4, "s\0u\0\0"s},
      {"last header without line end", "[s]\n[u]"s, nullptr, 4, "s\0u\0\0"s},
      {"empty key is listed", "[s]\n=v\nk=1\n"s, "s", 3, "\0k\0\0"s},
      {"keys of a re-entered section", "[s]\na=1\n[t]\nv=[S]\nb=2\n"s, "s", 4, "a\0b\0\0"s},
      {"NUL ends a key name", "[s]\nab\0c=1\nd=2\n"s, "s", 2, "d\0\0"s},
  };
  ExpectLists(cases, sizeof cases / sizeof cases[0]);
}

TEST(IniReadTextTest, IntegersStopAtANul) {
  TempDirectory dir;
  const std::string path = dir.Path("n.ini");
  WriteBytes(path, "[s]\nn=12\0 34\nm=\0 5\n"s);
  EXPECT_EQ(IniReadInt("s", "n", 77, path.c_str()), 12);
  EXPECT_EQ(IniReadInt("s", "m", 77, path.c_str()), 77) << "a value empty up to its NUL";
}

// Thousands of CR LF lines of every length, so that line ends, and lone
// carriage returns inside values, fall at every offset a buffered or bulk
// read could cut at.
TEST(IniReadTextTest, LargeFileReadsTheSameAtEveryOffset) {
  constexpr int kLines = 3000;
  constexpr int kSampleStep = 37;
  auto value = [](int i) {
    std::string text(static_cast<size_t>(i % 97 + (i * 7) % 13 + 1), 'v');
    if (i % 5 == 0 && text.size() >= 3) text[text.size() / 2] = '\r';  // a lone CR inside stays
    return text;
  };
  std::string bytes = "[s]\r\n";
  std::string keys;
  for (int i = 0; i < kLines; ++i) {
    const std::string key = "k" + std::to_string(i);
    bytes += key + "=" + value(i) + (i + 1 < kLines ? "\r\n" : "");
    keys += key + '\0';
  }
  TempDirectory dir;
  const std::string path = dir.Path("large.ini");
  WriteBytes(path, bytes);
  for (int i = 0; i < kLines; i += (i + kSampleStep < kLines ? kSampleStep : 1)) {
    char out[kSize * 4];
    const std::string key = "K" + std::to_string(i);
    const std::string expected = value(i);
    EXPECT_EQ(IniReadString("S", key.c_str(), kDefault, out, sizeof out, path.c_str()),
              static_cast<int32_t>(expected.size()))
        << key;
    EXPECT_EQ(std::string(out), expected) << key;
  }
  std::string list(keys.size() + 1, kFiller);
  EXPECT_EQ(
      IniReadString("s", nullptr, kDefault, list.data(), static_cast<uint32_t>(list.size()), path.c_str()),
      static_cast<int32_t>(keys.size()));
  EXPECT_EQ(list, keys + '\0');
}

#ifdef _WIN32
// A text-mode stream ends at the first Ctrl-Z: nothing after it is read.
TEST(IniReadTextTest, CtrlZEndsTheFileForReads) {
  const TextCase values[] = {
      {"before the mark", "[s]\r\nk=1\r\n\x1a[t]\r\nm=2\r\n"s, "s", "k", 1, "1"},
      {"after the mark", "[s]\r\nk=1\r\n\x1a[t]\r\nm=2\r\n"s, "t", "m", 0, kDefault},
      {"inside a value",
       "[s]\r\nk=1\x1a"
       "2\r\n"s,
       "s", "k", 1, "1"},
  };
  ExpectValues(values, sizeof values / sizeof values[0]);
  const ListCase lists[] = {
      {"sections", "[s]\r\n\x1a[t]\r\n"s, nullptr, 2, "s\0\0"s},
      {"keys",
       "[s]\r\na=1\r\n\x1a"
       "b=2\r\n"s,
       "s", 2, "a\0\0"s},
  };
  ExpectLists(lists, sizeof lists / sizeof lists[0]);
}
#endif

}  // namespace
}  // namespace vantor
