#include "profile/engine/write/profile_rewrite.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

struct Case {
  const char* what;
  std::string before;
  ProfileChange change;
  bool written;
  std::string after;  // when written
};

void ExpectCases(const Case* cases, size_t count, TextMode mode) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    std::string out = "stale";
    EXPECT_EQ(RewriteProfile(c.before, mode, c.change, &out) == RewriteResult::kRewritten, c.written)
        << c.what;
    if (c.written) {
      EXPECT_EQ(out, c.after) << c.what;
    }
  }
}

// Header and key lines come out in the plain form, everything else as it
// was stored; text mode gives every kept line a CR LF end.
TEST(RewriteProfileTest, WritesThePlainFormAndKeepsTheRest) {
  const Case cases[] = {
      {"loose lines kept, key set",
       "; a\r\n\r\nk=1\r\n[s]\r\nk=1\r\n",
       {"s", "k", "2"},
       true,
       "; a\r\n\r\nk=1\r\n[s]\r\nk=2\r\n"},
      {"blanks and notes dropped",
       "  [ s ] ;n\r\n k = v ; w \r\n;c\r\n\r\n",
       {"s", "x", "1"},
       true,
       "[s]\r\nk=v ; w\r\n;c\r\n\r\nx=1\r\n"},
      {"the first key of the name",
       "[a]\r\nx=1\r\n[A]\r\nx=2\r\nx=3\r\n",
       {"a", "X", "9"},
       true,
       "[a]\r\nx=9\r\n[A]\r\nx=2\r\nx=3\r\n"},
      {"in the second section of the name",
       "[a]\r\ny=1\r\n[A]\r\nx=2\r\n",
       {"a", "x", "9"},
       true,
       "[a]\r\ny=1\r\n[A]\r\nx=9\r\n"},
      {"added at the end of the first section",
       "[a]\r\ny=1\r\n;c\r\n[A]\r\nz=2\r\n",
       {"A", "x", "9"},
       true,
       "[a]\r\ny=1\r\n;c\r\nx=9\r\n[A]\r\nz=2\r\n"},
      {"a new section as passed",
       "[a]\r\ny=1\r\n",
       {" b ", "x", "9"},
       true,
       "[a]\r\ny=1\r\n[ b ]\r\nx=9\r\n"},
      {"a line end before what is appended", "[a]\r\n;end", {"a", "x", "9"}, true, "[a]\r\n;end\r\nx=9\r\n"},
      {"a final line stays without one", "[a]\r\nx=1\r\n;end", {"a", "x", "9"}, true, "[a]\r\nx=9\r\n;end"},
      {"a key removed, its header kept",
       "[a]\r\nx=1\r\n[b]\r\n",
       {"a", "x", nullptr},
       true,
       "[a]\r\n[b]\r\n"},
      {"the first section removed",
       "[a]\r\nx=1\r\n[a]\r\nx=2\r\n",
       {"a", nullptr, nullptr},
       true,
       "[a]\r\nx=2\r\n"},
      {"a bracketed value makes a header",
       "[a]\r\nk=[b]\r\n",
       {"b", "x", "1"},
       true,
       "[a]\r\n[b]\r\nx=1\r\n"},
      {"a lone line feed gets its CR",
       "[a]\n;c\nx=1\n",
       {"a", "y", "2"},
       true,
       "[a]\r\n;c\r\nx=1\r\ny=2\r\n"},
      {"a new file", "", {"s", "k", "v"}, true, "[s]\r\nk=v\r\n"},
      {"nothing to remove", "[a]\r\nx=1\r\n", {"a", "y", nullptr}, false, ""},
      {"no section to remove", "[a]\r\nx=1\r\n", {"b", nullptr, nullptr}, false, ""},
      {"the file would be empty", "[a]\r\nx=1\r\n", {"a", nullptr, nullptr}, false, ""},
      {"a NUL byte", std::string("[a]\r\n;\0\r\n", 9), {"a", "x", "1"}, false, ""},
      {"text after a Ctrl-Z", "[a]\r\n\x1a[b]\r\n", {"a", "x", "1"}, false, ""},
      {"a Ctrl-Z that ends the file", "[a]\r\nx=1\x1a", {"a", "y", "1"}, true, "[a]\r\nx=1\r\ny=1\r\n"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0], TextMode::kCrt);
}

// Where the streams keep every byte, a line end is a line feed and a CR is
// text of the line, trimmed at its ends.
TEST(RewriteProfileTest, KeepsEveryByteWhereTheStreamsDo) {
  const Case cases[] = {
      {"CR LF lines in the plain form lose the CR",
       "[a]\r\nx=1\r\n;c\r\n",
       {"a", "y", "2"},
       true,
       "[a]\nx=1\n;c\r\ny=2\n"},
      {"a Ctrl-Z is text", "[a]\nx=1\n\x1a;[b]\n", {"a", "y", "2"}, true, "[a]\nx=1\n\x1a;[b]\ny=2\n"},
      {"a lone line feed stays", "[a]\n;c\n", {"a", "y", "2"}, true, "[a]\n;c\ny=2\n"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0], TextMode::kAsIs);
}

// A CR with more than blanks after it on a header or key line ends the line
// for other programs: the plain form would lose the rest, so such a file is
// not rewritten. A CR the line rules trim loses nothing.
TEST(RewriteProfileTest, RefusesOnlyACarriageReturnThatHidesALine) {
  const Case cases[] = {
      {"CR CR LF on a key line", "[a]\r\nx=1\r\r\n", {"a", "y", "2"}, true, "[a]\r\nx=1\r\ny=2\r\n"},
      {"CR CR LF on a header", "[a]\r\r\nx=1\r\n", {"a", "y", "2"}, true, "[a]\r\nx=1\r\ny=2\r\n"},
      {"a last key line ending in CR", "[a]\r\nx=1\r", {"a", "x", "2"}, true, "[a]\r\nx=2\r\n"},
      {"a CR and blanks", "[a]\r\nx=1\r \t\r\n", {"a", "y", "2"}, true, "[a]\r\nx=1\r\ny=2\r\n"},
      {"text after a CR on a key line", "[a]\r\nx=1\ry=2\r\n", {"a", "z", "3"}, false, ""},
      {"text after a CR on a header", "[a]\r[b]\r\n", {"a", "z", "3"}, false, ""},
      {"text after a CR in a removed section",
       "[a]\r\nx=1\ry\r\n[b]\r\n",
       {"a", nullptr, nullptr},
       false,
       ""},
      {"text after a CR in a comment", "[a]\r\n;x\ry\r\n", {"a", "z", "3"}, true, "[a]\r\n;x\ry\r\nz=3\r\n"},
      {"text after a CR before the first header",
       "x=1\ry\r\n[a]\r\n",
       {"a", "z", "3"},
       true,
       "x=1\ry\r\n[a]\r\nz=3\r\n"},
  };
  ExpectCases(cases, sizeof cases / sizeof cases[0], TextMode::kCrt);
  const Case asIs[] = {
      {"CR CR LF on a key line", "[a]\nx=1\r\r\n", {"a", "y", "2"}, true, "[a]\nx=1\ny=2\n"},
      {"a last key line ending in CR", "[a]\nx=1\r", {"a", "x", "2"}, true, "[a]\nx=2\n"},
      {"text after a CR", "[a]\nx=1\ry\n", {"a", "z", "3"}, false, ""},
  };
  ExpectCases(asIs, sizeof asIs / sizeof asIs[0], TextMode::kAsIs);
}

// Why a write does not happen, for the writer's last error.
TEST(RewriteProfileTest, TellsWhyAWriteDoesNotHappen) {
  struct Reason {
    const char* what;
    std::string before;
    ProfileChange change;
    RewriteResult result;
  };
  const Reason reasons[] = {
      {"no key to remove", "[a]\r\nx=1\r\n", {"a", "y", nullptr}, RewriteResult::kNotFound},
      {"no section to remove", "[a]\r\nx=1\r\n", {"b", nullptr, nullptr}, RewriteResult::kNotFound},
      {"no file, a removal", "", {"a", "x", nullptr}, RewriteResult::kNotFound},
      {"the only section removed", "[a]\r\nx=1\r\n", {"a", nullptr, nullptr}, RewriteResult::kWouldEmpty},
      {"a NUL byte", std::string("[a]\r\n\0", 6), {"a", "x", "1"}, RewriteResult::kUnwritable},
      {"text past a Ctrl-Z", "\x1a[a]\r\n", {"a", "x", "1"}, RewriteResult::kUnwritable},
      {"a CR that hides a line", "[a]\r[b]\r\n", {"a", "x", "1"}, RewriteResult::kUnwritable},
  };
  for (const Reason& r : reasons) {
    std::string out;
    EXPECT_EQ(RewriteProfile(r.before, TextMode::kCrt, r.change, &out), r.result) << r.what;
  }
}

// Lines already in the plain form are copied; a file with one changed line
// comes out as the old bytes with that line replaced.
TEST(RewriteProfileTest, CopiesLinesInThePlainFormUnchanged) {
  std::string before;
  for (int i = 0; i < 200; ++i) {
    before += "[Section" + std::to_string(i) + "]\r\n";
    for (int k = 0; k < 5; ++k) before += "Key" + std::to_string(k) + "=value " + std::to_string(i) + "\r\n";
  }
  std::string out;
  ASSERT_EQ(RewriteProfile(before, TextMode::kCrt, {"section150", "KEY3", "changed"}, &out),
            RewriteResult::kRewritten);
  std::string expected = before;
  const std::string old =
      "[Section150]\r\nKey0=value 150\r\nKey1=value 150\r\nKey2=value 150\r\nKey3=value 150\r\n";
  const size_t at = expected.find(old);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at + old.size() - 11, 9, "changed");
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace vantor
