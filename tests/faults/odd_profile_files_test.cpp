// Profile files and names the engine cannot write back as they are: names
// that would not read back, lines ending in a lone CR, and paths too long
// for the system's narrow calls. Through the exports, each case either
// round-trips (the write gives 1, every other setting reads as before, the
// written one reads back) or is refused (0, the file byte for byte).
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/temp_directory.h"
#include "tests/faults/profile_files.h"
#include "tests/profile/support/scrambled_profile.h"

namespace {

using fault_test::ReadBytes;
using fault_test::WriteBytes;
using vantor::support::TempDirectory;

const std::string kPrinterFile = "[Printer]\r\nName=Laser\r\nCopies=2\r\n[Network]\r\nPort=9100\r\n";
constexpr char kNone[] = "(none)";
constexpr size_t kOut = 256;

struct Name {
  const char* section;
  const char* key;
};
// Every setting the fixtures hold, and a few they do not.
const Name kProbes[] = {{"Printer", "Name"}, {"Printer", "Copies"}, {"Network", "Port"},
                        {"Printer", "Port"}, {"Network", "Name"},   {"A", "B"}};

std::string ReadValue(const std::string& path, const char* section, const char* key) {
  char out[kOut];
  VantorGetPrivateProfileString(section, key, kNone, out, sizeof out, path.c_str());
  return out;
}

std::vector<std::string> SectionNames(const std::string& path) {
  char out[kOut] = {};
  VantorGetPrivateProfileString(nullptr, nullptr, "", out, sizeof out, path.c_str());
  std::vector<std::string> names;
  for (const char* name = out; *name != '\0'; name += strlen(name) + 1) names.push_back(name);
  return names;
}

struct Snapshot {
  std::vector<std::string> values;  // one per probe
  std::vector<std::string> sections;
};

Snapshot Take(const std::string& path) {
  Snapshot snapshot;
  for (const Name& probe : kProbes) snapshot.values.push_back(ReadValue(path, probe.section, probe.key));
  snapshot.sections = SectionNames(path);
  return snapshot;
}

// The engine's name matching: trimmed, the letters a to z folded.
std::string Folded(const std::string& name) {
  const size_t begin = name.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  std::string folded = name.substr(begin, name.find_last_not_of(" \t") - begin + 1);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

bool SameName(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

// After a write of `value` that returned 1: every probe but the written one
// reads as before, the written one reads `value`, and no section went
// missing or appeared beyond the written one.
void ExpectRoundTrip(const std::string& path, const Snapshot& before, const char* section, const char* key,
                     const char* value, const std::string& what) {
  const Snapshot after = Take(path);
  for (size_t i = 0; i < sizeof kProbes / sizeof kProbes[0]; ++i) {
    const bool written = SameName(kProbes[i].section, section) && SameName(kProbes[i].key, key);
    if (!written) {
      EXPECT_EQ(after.values[i], before.values[i]) << what << ": " << kProbes[i].key;
    }
  }
  EXPECT_EQ(ReadValue(path, section, key), value) << what;
  std::vector<std::string> expected = before.sections;
  bool known = false;
  for (const std::string& name : before.sections) known = known || SameName(name, section);
  if (!known) expected.push_back(section);
  EXPECT_EQ(after.sections, expected) << what;
}

// ---- Names that cannot be read back -----------------------------------------

TEST(OddProfileFiles, NamesThatWouldNotReadBackAreRefused) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    bool refused;
  };
  const Case cases[] = {
      {"section and key both unreadable", "A]x", "B=c", "v", true},
      {"section holding ]", "A]x", "B", "v", true},
      {"section holding ;", "A;x", "B", "v", true},
      {"key holding =", "Printer", "B=c", "v", true},
      {"key holding ;", "Printer", "B;c", "v", true},
      {"key that is a header", "Printer", "[B]", "v", true},
      {"key and value that make a header", "Printer", "[B", "v]", true},
      {"existing key with a value that makes a header", "Printer", "Name", "[x]", true},
      {"section holding [", "[A", "B", "v", false},
      {"key holding ]", "Printer", "B]c", "v", false},
      {"key holding [ without a ] after it", "Printer", "B[c", "v", false},
      {"value holding ; and =", "Printer", "Name", "a;b=c", false},
      {"names with blanks around them", " Network ", " Port ", "515", false},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    const std::string path = directory.Path("names.ini");
    ASSERT_TRUE(WriteBytes(path, kPrinterFile));
    const Snapshot before = Take(path);
    const int32_t result = VantorWritePrivateProfileString(c.section, c.key, c.value, path.c_str());
    if (c.refused) {
      EXPECT_EQ(result, 0) << c.what;
      EXPECT_EQ(ReadBytes(path), kPrinterFile) << c.what;
    } else {
      ASSERT_EQ(result, 1) << c.what;
      ExpectRoundTrip(path, before, c.section, c.key, c.value, c.what);
    }
  }
  // No file yet: a refused name creates none.
  TempDirectory directory;
  const std::string path = directory.Path("new.ini");
  EXPECT_EQ(VantorWritePrivateProfileString("A]x", "B", "v", path.c_str()), 0);
  EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Files that already hold such lines read as they always did.
TEST(OddProfileFiles, UnreadableNamesInFilesReadAsBefore) {
  TempDirectory directory;
  const std::string path = directory.Path("stored.ini");
  ASSERT_TRUE(WriteBytes(path, "[A]x]\r\nB=c=v\r\n"));
  EXPECT_EQ(ReadValue(path, "A", "B"), "c=v");
  EXPECT_EQ(SectionNames(path), std::vector<std::string>{"A"});
}

// ---- Lone CR line ends ------------------------------------------------------

// A CR alone is a line end to other programs: a header or key line with
// text after one would lose that text when written back, so such a file is
// not rewritten. A CR with nothing but blanks after it on its line (CR CR
// LF, a last line ending in CR) is trimmed by the line rules and loses
// nothing; a lone CR in a comment or a line before the first header is kept
// byte for byte.
TEST(OddProfileFiles, LoneCarriageReturnsNeverLoseALine) {
  struct Case {
    const char* what;
    std::string file;
    bool refused;
  };
  const Case cases[] = {
      {"CR alone ends every line", "[Printer]\rName=Laser\rCopies=2\r[Network]\rPort=9100\r", true},
      {"one lone CR after a header", "[Printer]\rName=Laser\r\nCopies=2\r\n[Network]\r\nPort=9100\r\n", true},
      {"one lone CR inside a key line", "[Printer]\r\nName=Laser\rCopies=2\r\n[Network]\r\nPort=9100\r\n",
       true},
      {"text after a CR on the last key line",
       "[Printer]\r\nName=Laser\r\nCopies=2\r\n[Network]\r\nPort=9100\rX", true},
      {"lone CR ending the last key line", "[Printer]\r\nName=Laser\r\nCopies=2\r\n[Network]\r\nPort=9100\r",
       false},
      {"CR CR LF ends every line",
       "[Printer]\r\r\nName=Laser\r\r\nCopies=2\r\r\n[Network]\r\r\nPort=9100\r\r\n", false},
      {"blanks after a CR", "[Printer]\r \r\nName=Laser\r\t\r\nCopies=2\r\n[Network]\r\nPort=9100\r\n",
       false},
      {"lone CR in a comment", "[Printer]\r\n;a\rb\r\nName=Laser\r\nCopies=2\r\n[Network]\r\nPort=9100\r\n",
       false},
      {"lone CR before the first header", "; x\ry\r\n" + kPrinterFile, false},
      {"CR LF throughout", kPrinterFile, false},
      {"LF alone throughout", "[Printer]\nName=Laser\nCopies=2\n[Network]\nPort=9100\n", false},
  };
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  const Write writes[] = {
      {"Printer", "Copies", "3"}, {"Network", "Port", nullptr}, {"Printer", "Name", "Ink"}};
  for (const Case& c : cases) {
    for (const Write& w : writes) {
      TempDirectory directory;
      const std::string path = directory.Path("cr.ini");
      ASSERT_TRUE(WriteBytes(path, c.file));
      const Snapshot before = Take(path);
      const int32_t result = VantorWritePrivateProfileString(w.section, w.key, w.value, path.c_str());
      const std::string what = std::string(c.what) + ", " + w.key;
      if (c.refused) {
        EXPECT_EQ(result, 0) << what;
        EXPECT_EQ(ReadBytes(path), c.file) << what;
      } else if (w.value != nullptr) {
        ASSERT_EQ(result, 1) << what;
        ExpectRoundTrip(path, before, w.section, w.key, w.value, what);
      } else {
        ASSERT_EQ(result, 1) << what;
        EXPECT_EQ(ReadValue(path, w.section, w.key), kNone) << what;
        EXPECT_EQ(ReadValue(path, "Printer", "Name"), "Laser") << what;
      }
    }
  }
  // A refused rewrite of a read-only file leaves it read-only.
  {
    TempDirectory directory;
    const std::string path = directory.Path("readonly.ini");
    const std::string hidden = "[Printer]\r\nName=Laser\r[Evil]\r\n";
    ASSERT_TRUE(WriteBytes(path, hidden));
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(VantorWritePrivateProfileString("Printer", "Name", "Ink", path.c_str()), 0);
    EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadBytes(path), hidden);
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // The comment's lone CR survives the rewrite.
  TempDirectory directory;
  const std::string path = directory.Path("comment.ini");
  ASSERT_TRUE(WriteBytes(path, "[Printer]\r\n;a\rb\r\nName=Laser\r\n"));
  ASSERT_EQ(VantorWritePrivateProfileString("Printer", "Name", "Ink", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), "[Printer]\r\n;a\rb\r\nName=Ink\r\n");
}

// ---- Paths too long for the narrow calls -------------------------------------

// The wide name that reaches a path of any length.
std::wstring LongName(const std::string& path) {
  std::wstring wide = L"\\\\?\\";
  for (char c : path) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

bool WriteLong(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(LongName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  return ::CloseHandle(file) && ok;
}

// The bytes, or "(absent)" when nothing of that name is there.
std::string ReadLong(const std::string& path) {
  HANDLE file = ::CreateFileW(LongName(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(absent)";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

// A path of `length` characters in `directory`. File systems take names of
// at most 255 characters, so a long path goes through a subdirectory.
std::string PathOfLength(const TempDirectory& directory, size_t length) {
  constexpr size_t kLongestName = 200;
  constexpr size_t kSubdirectoryName = 100;
  std::string start = directory.Path("");
  if (length - start.size() > kLongestName) {
    start = directory.Path(std::string(kSubdirectoryName, 'd'));
    EXPECT_TRUE(::CreateDirectoryA(start.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        << start;
    start += '\\';
  }
  return start + std::string(length - start.size() - 4, 'p') + ".ini";
}

// A path of any length works as a short one does, through the long form of
// the wide calls: a missing file reads as missing (the default's length), a
// present one reads, and a write creates or changes it.
TEST(OddProfileFiles, PathsOfAnyLengthWorkBothWays) {
  struct Case {
    size_t length;
    bool present;
  };
  const Case cases[] = {{MAX_PATH - 1, true},  {MAX_PATH - 1, false}, {MAX_PATH + 1, true},
                        {MAX_PATH + 1, false}, {300, true},           {300, false}};
  for (const Case& c : cases) {
    TempDirectory directory;
    const std::string path = PathOfLength(directory, c.length);
    ASSERT_EQ(path.size(), c.length);
    if (c.present) {
      ASSERT_TRUE(WriteLong(path, kPrinterFile));
    }
    const std::string what = std::to_string(c.length) + (c.present ? " present" : " absent");
    char out[kOut];
    const int32_t count =
        VantorGetPrivateProfileString("Printer", "Name", "dflt", out, sizeof out, path.c_str());
    const int32_t number = VantorGetPrivateProfileInt("Printer", "Copies", -1, path.c_str());
    const int32_t written = VantorWritePrivateProfileString("Printer", "Copies", "3", path.c_str());
    EXPECT_EQ(count, c.present ? 5 : 4) << what;
    EXPECT_STREQ(out, c.present ? "Laser" : "dflt") << what;
    EXPECT_EQ(number, c.present ? 2 : -1) << what;
    EXPECT_EQ(written, 1) << what;
    EXPECT_EQ(ReadValue(path, "Printer", "Copies"), "3") << what;
    EXPECT_EQ(ReadValue(path, "Printer", "Name"), c.present ? "Laser" : kNone) << what;
    EXPECT_EQ(ReadLong(path), c.present ? "[Printer]\r\nName=Laser\r\nCopies=3\r\n[Network]\r\nPort=9100\r\n"
                                        : "[Printer]\r\nCopies=3\r\n")
        << what;
    ::DeleteFileW(LongName(path).c_str());
  }
}

}  // namespace
