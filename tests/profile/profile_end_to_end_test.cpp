// The profile exports over the library's own engine, file on disk to the
// caller's buffer: every reader's choice of format, the list modes and small
// buffers in each format, plain writes into scrambled files, the writers'
// read-only rules side by side, and blocks next to engine writes.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/temp_directory.h"
#include "tests/profile/support/module_copy.h"
#include "tests/profile/support/scrambled_profile.h"

namespace vantor {
namespace {

using namespace std::string_literals;
using fixture::MarkerSection;
using fixture::ReadTextFile;
using fixture::ScrambledProfile;
using fixture::ScrambleText;
using fixture::WriteTextFile;

// Fills output buffers before a call, so a byte the call left alone can be told from one it wrote.
// No expected text holds this character.
constexpr char kFiller = 'X';
// Room for the longest answer asked for here, the section list of 26 bytes with its final
// terminator.
constexpr uint32_t kOutCapacity = 64;

// The library's profile and callers' files in one temporary directory.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(module_.Handle(), nullptr);
    profile_ = directory_.Path("zebqrv.dat");
    private_ = directory_.Path("private.ini");
    // There before the profile is located, so that the module's directory wins
    // whatever a test running beside this one has put in the registry.
    ASSERT_TRUE(WriteTextFile(profile_, ""));
    ASSERT_EQ(VantorInitializeProfile(module_.Handle()), 1);
  }
  void WriteBoth(const std::string& text) {
    ASSERT_TRUE(WriteTextFile(profile_, text));
    ASSERT_TRUE(WriteTextFile(private_, text));
  }
  static bool IsReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }

  support::TempDirectory directory_;
  fixture::ModuleCopy module_{directory_.Path()};
  std::string profile_;
  std::string private_;
};

// ---- Format dispatch, all eight readers ------------------------------------

// The same names in each part of a file, with the part's number as value.
std::string Body(int number) {
  const std::string n = std::to_string(number);
  // Speed serves the readers that take a whole key name, Name10 those that take "Name" and 10
  // apart. Both hold the same number, so either kind of reader gives the same answer.
  return "[Port03]\nSpeed=" + n + "\nName10=" + n + "\n";
}

// A null variant gives the body in plain text with no marker. Files are built by joining parts,
// each with its own number, so the number read back tells which format the reader chose.
std::string Part(const ScrambleVariant* variant, int number) {
  return variant != nullptr ? ScrambledProfile(*variant, Body(number)) : Body(number);
}

// Brings eight functions of different signatures under one call. The lambdas capture nothing,
// which lets them convert to a plain function pointer.
struct Reader {
  const char* name;
  // The value found (an integer reader's result, a string reader's text) and
  // the string reader's count.
  std::string (*read)(const char* path, int32_t* count);
};

// Turns an integer result into text, to be compared like a string reader's. The count of -1 says
// that there is none, and the test then skips its check of the count.
std::string IntText(int32_t value, int32_t* count) {
  *count = -1;
  return std::to_string(value);
}

// The first four read the library's own profile and ignore the path; the last four read the file
// at the path. The defaults, -1 and "d", differ from every expected value, so a name that was not
// found cannot pass for a hit.
const Reader kReaders[] = {
    {"GetProfileInt",
     [](const char*, int32_t* count) { return IntText(VantorGetProfileInt("Port03", "Speed", -1), count); }},
    {"GetProfileString",
     [](const char*, int32_t* count) {
       // Zeroed, so that the text made from it ends even if the call writes nothing.
       char out[kOutCapacity] = {};
       *count = VantorGetProfileString("Port03", "Speed", "d", out, sizeof out);
       return std::string(out);
     }},
    {"GetProfileIntEx",
     [](const char*, int32_t* count) {
       // The section name is built from the base and the number with two digits: "Port" and 3 must
       // find [Port03].
       return IntText(VantorGetProfileIntEx("Port", 3, "Speed", -1), count);
     }},
    {"GetProfileStringEx",
     [](const char*, int32_t* count) {
       char out[kOutCapacity] = {};
       *count = VantorGetProfileStringEx("Port", 3, "Speed", "d", out, sizeof out);
       return std::string(out);
     }},
    {"GetPrivateProfileInt",
     [](const char* path, int32_t* count) {
       return IntText(VantorGetPrivateProfileInt("Port03", "Speed", -1, path), count);
     }},
    {"GetPrivateProfileString",
     [](const char* path, int32_t* count) {
       char out[kOutCapacity] = {};
       *count = VantorGetPrivateProfileString("Port03", "Speed", "d", out, sizeof out, path);
       return std::string(out);
     }},
    {"GetPrivateProfileIntCf",
     [](const char* path, int32_t* count) {
       // Here it is the key that is built from two parts: "Name" and 10 must find Name10.
       return IntText(VantorGetPrivateProfileIntCf("Port03", "Name", 10, -1, path), count);
     }},
    {"GetPrivateProfileStringCf",
     [](const char* path, int32_t* count) {
       char out[kOutCapacity] = {};
       *count = VantorGetPrivateProfileStringCf("Port03", "Name", 10, "d", out, sizeof out, path);
       return std::string(out);
     }},
};

// The plain part holds 1, the 0x0200 part 2 and the 0x0300 part 3. The newest format with a valid
// marker must win wherever its part stands in the file, and plain text is read only when neither
// marker holds.
TEST_F(EndToEnd, EveryReaderChoosesTheFormatByTheMarkersNewestFirst) {
  const ScrambleVariant* const v2 = &kScrambleVariant0200;
  const ScrambleVariant* const v3 = &kScrambleVariant0300;
  struct FileCase {
    const char* what;
    std::string text;
    const char* expected;
  };
  // Cases that call ScrambleText directly write their own marker, to vary its place or spelling.
  // In "marker overridden by a later line" the last VERSION under the newer format's names is
  // 0x0200: that is not the value this format needs, nor does it select the older one, so the
  // plain 1 is read. In the last case the newer marker ends as "none", while the 0x0200 part's own
  // marker still stands, giving 2.
  const FileCase files[] = {
      {"plain", Part(nullptr, 1), "1"},
      {"0x0200 with plain names too", Part(nullptr, 1) + Part(v2, 2), "2"},
      {"0x0300 alone", Part(v3, 3), "3"},
      {"both markers, 0x0300 last", Part(nullptr, 1) + Part(v2, 2) + Part(v3, 3), "3"},
      {"both markers, 0x0300 first", Part(v3, 3) + Part(v2, 2) + Part(nullptr, 1), "3"},
      {"marker after the data", Part(nullptr, 1) + ScrambleText(*v3, Body(3) + MarkerSection(*v3)), "3"},
      {"marker value in quotes",
       Part(nullptr, 1) + ScrambleText(*v3, "[SSDATA]\nVERSION=\"0x0300\"\n" + Body(3)), "3"},
      {"marker names in lower case",
       Part(nullptr, 1) + ScrambleText(*v3, "[ssdata]\nversion=0x0300\n" + Body(3)), "3"},
      // The value is compared byte for byte, and the last VERSION line wins.
      {"marker value in upper case",
       Part(nullptr, 1) + ScrambleText(*v3, "[SSDATA]\nVERSION=0X0300\n" + Body(3)), "1"},
      {"marker overridden by a later line",
       Part(nullptr, 1) + Part(v3, 3) + ScrambleText(*v3, "[SSDATA]\nVERSION=0x0200\n"), "1"},
      {"marker overridden in favour of the older format",
       Part(nullptr, 1) + Part(v2, 2) +
           ScrambleText(*v3, "[SSDATA]\nVERSION=0x0300\nVERSION=none\n" + Body(3)),
       "2"},
  };
  for (const FileCase& file : files) {
    WriteBoth(file.text);
    for (const Reader& reader : kReaders) {
      int32_t count = 0;
      EXPECT_EQ(reader.read(private_.c_str(), &count), file.expected) << file.what << ", " << reader.name;
      // Each value is one digit, so a string reader counts 1: the terminator is left out.
      if (count != -1) {
        EXPECT_EQ(count, 1) << file.what << ", " << reader.name;
      }
    }
  }
}

// ---- List modes and small buffers in each format ---------------------------

struct Format {
  const char* name;
  const ScrambleVariant* variant;  // null: plain
};

const Format kFormats[] = {
    {"plain", nullptr}, {"0x0200", &kScrambleVariant0200}, {"0x0300", &kScrambleVariant0300}};

// The plain file carries the marker section in plain text (no marker at
// all), so that every format lists the same names.
std::string Stored(const Format& format, const std::string& body) {
  return format.variant != nullptr ? ScrambledProfile(*format.variant, body)
                                   : MarkerSection(kScrambleVariant0300) + body;
}

// The size is what the call is told, not the real size of the buffer, which is larger so that the
// byte just past the limit can be checked.
struct ListCase {
  const char* what;
  uint32_t size;
  int32_t count;
  std::string out;  // every terminator included
};

TEST_F(EndToEnd, ListModesGivePlainNamesWithTheEnginesCountsInEveryFormat) {
  // Ports and ports differ only in case. The section list must show both, while a key list asked
  // for under either spelling gathers the keys of both.
  const std::string body = "[Ports]\nSpeed=9600\nName=lpt\n[Other]\nK=1\n[ports]\nBaud=1\n";
  // A whole list counts each name's terminator but not the one that closes the list: 7 + 6 + 6 + 6
  // = 25. A cut list keeps two bytes for the closing terminators, so size 10 leaves 8: "SSDATA",
  // its terminator and "P". Size 2 leaves no room for a name, and the list is empty.
  const ListCase sectionCases[] = {
      {"whole", kOutCapacity, 25, "SSDATA\0Ports\0Other\0ports\0\0"s},
      {"cut", 10, 8, "SSDATA\0P\0\0"s},
      {"no name fits", 2, 0, "\0"s},
  };
  // The same sums: 6 + 5 + 5 = 16 for the whole list, and 9 - 2 = 7 for the cut one.
  const ListCase keyCases[] = {
      {"whole", kOutCapacity, 16, "Speed\0Name\0Baud\0\0"s},  // both sections of the name
      {"cut", 9, 7, "Speed\0N\0\0"s},
  };
  for (const Format& format : kFormats) {
    WriteBoth(Stored(format, body));
    for (const ListCase& c : sectionCases) {
      // One byte more than the largest size passed, so that out[c.size] exists in the "whole" case
      // too.
      char out[kOutCapacity + 1];
      memset(out, kFiller, sizeof out);
      // With a null section the key plays no part: "ignored" here and null in the library's call
      // below must give the same list.
      EXPECT_EQ(VantorGetPrivateProfileString(nullptr, "ignored", "d", out, c.size, private_.c_str()),
                c.count)
          << format.name << ", sections " << c.what;
      // Built with an explicit length, since the terminators between the names would otherwise end
      // the comparison at the first name.
      EXPECT_EQ(std::string(out, c.out.size()), c.out) << format.name << ", sections " << c.what;
      EXPECT_EQ(out[c.size], kFiller) << format.name << ", sections " << c.what;
      // Filled again, or the private reader's answer still in the buffer could pass for the
      // library reader's.
      memset(out, kFiller, sizeof out);
      EXPECT_EQ(VantorGetProfileString(nullptr, nullptr, "d", out, c.size), c.count) << format.name;
      EXPECT_EQ(std::string(out, c.out.size()), c.out) << format.name << ", library sections " << c.what;
    }
    for (const ListCase& c : keyCases) {
      char out[kOutCapacity + 1];
      memset(out, kFiller, sizeof out);
      // Asked for in a third spelling that the file does not hold, to show that section names
      // match without regard to case.
      EXPECT_EQ(VantorGetPrivateProfileString("PORTS", nullptr, "d", out, c.size, private_.c_str()), c.count)
          << format.name << ", keys " << c.what;
      EXPECT_EQ(std::string(out, c.out.size()), c.out) << format.name << ", keys " << c.what;
      EXPECT_EQ(out[c.size], kFiller) << format.name << ", keys " << c.what;
    }
    char out[kOutCapacity];
    // A section that is not there gives an empty list, not the default "d".
    EXPECT_EQ(VantorGetPrivateProfileString("Missing", nullptr, "d", out, sizeof out, private_.c_str()), 0)
        << format.name;
    EXPECT_EQ(out[0], '\0') << format.name << ": an empty list";
  }
}

// The two counts differ only for a missing key. With size 3 both formats copy "df" from the
// default, but a plain file gives 0 and a scrambled one 2.
struct SizeCase {
  const char* key;
  uint32_t size;
  int32_t plainCount;      // an existing plain file: 0 for a missing key
  int32_t scrambledCount;  // a scrambled file: the default's length
  const char* out;         // null: untouched
};

TEST_F(EndToEnd, SmallBuffersAreNeverOverrunInAnyFormat) {
  const std::string body = "[S]\nWord=hello\nEmpty=\nShort=NO\nQuoted=\"ab\"\n";
  // A buffer of size n takes at most n - 1 characters and a terminator. The quotes go only after
  // the cut, and only as a pair: the stored value has 4 characters, so size 4 keeps 3 of them with
  // the opening quote, while size 5 takes all 4 and then drops both quotes, leaving 2.
  const SizeCase cases[] = {
      {"Word", 0, 0, 0, nullptr}, {"Missing", 0, 0, 0, nullptr}, {"Word", 1, 0, 0, ""},
      {"Missing", 1, 0, 0, ""},   {"Word", 2, 1, 1, "h"},        {"Word", 3, 2, 2, "he"},
      {"Missing", 2, 0, 1, "d"},  {"Missing", 3, 0, 2, "df"},    {"Missing", 5, 0, 4, "dflt"},
      {"Short", 2, 1, 1, "N"},    {"Short", 3, 2, 2, "NO"},      {"Empty", 1, 0, 0, ""},
      {"Empty", 8, 0, 0, ""},     {"Quoted", 3, 2, 2, "\"a"},    {"Quoted", 4, 3, 3, "\"ab"},
      {"Quoted", 5, 2, 2, "ab"},  // whole again, so the pair of marks goes
  };
  for (const Format& format : kFormats) {
    // Unlike Stored, this gives the plain file no marker section, as no list of sections is
    // compared here.
    const std::string text = format.variant != nullptr ? ScrambledProfile(*format.variant, body) : body;
    WriteBoth(text);
    for (const SizeCase& c : cases) {
      const int32_t count = format.variant != nullptr ? c.scrambledCount : c.plainCount;
      char out[kOutCapacity];
      memset(out, kFiller, sizeof out);
      EXPECT_EQ(VantorGetPrivateProfileString("S", c.key, "dflt", out, c.size, private_.c_str()), count)
          << format.name << ", " << c.key << " size " << c.size;
      if (c.out == nullptr) {
        EXPECT_EQ(out[0], kFiller) << format.name << ", " << c.key << " size 0";
      } else {
        EXPECT_EQ(std::string(out), c.out) << format.name << ", " << c.key << " size " << c.size;
      }
      // The first byte past the size given must be untouched. With size 0 that is out[0], so
      // nothing at all may be written.
      EXPECT_EQ(out[c.size], kFiller) << format.name << ", " << c.key << " size " << c.size;
    }
    char out[4];
    memset(out, kFiller, sizeof out);
    // List modes obey the same limit: size 0 writes nothing, and size 1 has room for a single
    // terminator.
    EXPECT_EQ(VantorGetPrivateProfileString("S", nullptr, "dflt", out, 0, private_.c_str()), 0)
        << format.name;
    EXPECT_EQ(VantorGetPrivateProfileString(nullptr, nullptr, "dflt", out, 0, private_.c_str()), 0)
        << format.name;
    for (char c : out) EXPECT_EQ(c, kFiller) << format.name << ": list with size 0";
    EXPECT_EQ(VantorGetPrivateProfileString("S", nullptr, "dflt", out, 1, private_.c_str()), 0)
        << format.name;
    EXPECT_EQ(out[0], '\0') << format.name;
    EXPECT_EQ(out[1], kFiller) << format.name << ": list with size 1";
  }
}

// ---- Writes ----------------------------------------------------------------

// The writers speak plain text whatever the file's format, so a plain write
// into a scrambled file adds plain names that the scrambled reader never
// sees; the scrambled lines stay as they were.
TEST_F(EndToEnd, WritesIntoAScrambledFileArePlainAndInvisibleToItsReader) {
  for (const ScrambleVariant* variant : {&kScrambleVariant0200, &kScrambleVariant0300}) {
    const std::string stored = ScrambledProfile(*variant, "[Ports]\nSpeed=9600\n");
    ASSERT_TRUE(WriteTextFile(private_, stored));
    ASSERT_EQ(VantorWritePrivateProfileInt("Ports", "Speed", 1200, private_.c_str()), 1) << variant->marker;
    // The plain name does not match the scrambled section, so the writer appends a new [Ports]
    // instead of changing the one there. Comparing with the stored text as prefix shows that no
    // scrambled byte moved.
    EXPECT_EQ(ReadTextFile(private_), stored + "[Ports]\nSpeed=1200\n") << variant->marker;
    // The file now holds both 9600 and 1200. The marker still selects the scrambled format, so the
    // reader finds the old value.
    EXPECT_EQ(VantorGetPrivateProfileInt("Ports", "Speed", -1, private_.c_str()), 9600) << variant->marker;

    ASSERT_TRUE(WriteTextFile(profile_, stored));
    ASSERT_EQ(VantorWriteProfileString("Ports", "Speed", "1200"), 1) << variant->marker;
    EXPECT_EQ(ReadTextFile(profile_), stored + "[Ports]\nSpeed=1200\n") << variant->marker;
    EXPECT_EQ(VantorGetProfileInt("Ports", "Speed", -1), 9600) << variant->marker;
  }
}

TEST_F(EndToEnd, IntegersRoundTripThroughBothWriterFamilies) {
  // The limits of the type are the longest texts and those where a sign or overflow mistake would
  // show.
  const int32_t values[] = {-5, 0, 7, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()};
  for (const int32_t value : values) {
    ASSERT_EQ(VantorWriteProfileInt("N", "V", value), 1) << value;
    // The default of 1 is not among the values, so a failed lookup cannot pass for a round trip.
    EXPECT_EQ(VantorGetProfileInt("N", "V", 1), value);
    ASSERT_EQ(VantorWritePrivateProfileInt("N", "V", value, private_.c_str()), 1) << value;
    EXPECT_EQ(VantorGetPrivateProfileInt("N", "V", 1, private_.c_str()), value);
    char out[kOutCapacity] = {};
    const std::string text = std::to_string(value);
    EXPECT_EQ(VantorGetPrivateProfileString("N", "V", "", out, sizeof out, private_.c_str()),
              static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(out), text) << "stored as signed decimal text";
  }
}

// A path that nearly fills MAX_PATH leaves no room for a temporary name
// beside it: writes still create, change and remove.
TEST_F(EndToEnd, WritesAFileWhosePathNearlyFillsMaxPath) {
  const size_t room = MAX_PATH - 1 - directory_.Path().size() - 1 - strlen("\\p.ini");
  ASSERT_GT(room, 0u);
  const std::string deep = directory_.Path(std::string(room, 'd'));
  ASSERT_TRUE(::CreateDirectoryA(deep.c_str(), nullptr));
  const std::string path = deep + "\\p.ini";
  ASSERT_EQ(path.size(), static_cast<size_t>(MAX_PATH - 1));
  ASSERT_EQ(VantorWritePrivateProfileString("S", "K", "1", path.c_str()), 1);
  ASSERT_EQ(VantorWritePrivateProfileString("S", "M", "2", path.c_str()), 1);
  ASSERT_EQ(VantorWritePrivateProfileString("S", "K", nullptr, path.c_str()), 1);
  EXPECT_EQ(ReadTextFile(path), "[S]\nM=2\n");
  EXPECT_EQ(VantorGetPrivateProfileInt("S", "M", -1, path.c_str()), 2);
  ::DeleteFileA(path.c_str());
  ::RemoveDirectoryA(deep.c_str());
}

// Success and the loss of the attribute are separate answers, because a write can clear the
// attribute and still fail.
struct ReadOnlyCase {
  const char* what;
  bool libraryProfile;  // else the caller's file
  int32_t (*write)(const char* path);
  bool succeeds;
  bool clearsReadOnly;
};

const ReadOnlyCase kReadOnlyCases[] = {
    {"WriteProfileString", true, [](const char*) { return VantorWriteProfileString("S", "K", "2"); }, false,
     false},
    {"WriteProfileInt", true, [](const char*) { return VantorWriteProfileInt("S", "K", 2); }, false, false},
    {"WriteProfileString, key removal", true,
     [](const char*) { return VantorWriteProfileString("S", "K", nullptr); }, false, false},
    {"WriteProfileString, section removal", true,
     [](const char*) { return VantorWriteProfileString("S", nullptr, nullptr); }, false, false},
    {"WritePrivateProfileString", false,
     [](const char* path) { return VantorWritePrivateProfileString("S", "K", "2", path); }, true, true},
    {"WritePrivateProfileInt", false,
     [](const char* path) { return VantorWritePrivateProfileInt("S", "K", 2, path); }, true, true},
    {"WritePrivateProfileString, key removal", false,
     [](const char* path) { return VantorWritePrivateProfileString("S", "K", nullptr, path); }, true, true},
    // A refused write leaves the attribute: nothing to remove, a key that
    // would not read back, a line the rewrite would cut short.
    {"WritePrivateProfileString, missing key's removal", false,
     [](const char* path) { return VantorWritePrivateProfileString("S", "Gone", nullptr, path); }, false,
     false},
    {"WritePrivateProfileString, missing section's removal", false,
     [](const char* path) { return VantorWritePrivateProfileString("Gone", "K", nullptr, path); }, false,
     false},
    {"WritePrivateProfileString, key that would not read back", false,
     [](const char* path) { return VantorWritePrivateProfileString("S", "a;b", "2", path); }, false, false},
    {"WritePrivateProfileString, value with a line end", false,
     [](const char* path) { return VantorWritePrivateProfileString("S", "K", "2\r\n[X]", path); }, false,
     false},
    {"WritePrivateProfileStruct", false,
     [](const char* path) {
       const uint8_t block[3] = {1, 2, 3};
       return VantorWritePrivateProfileStruct("S", "B", block, sizeof block, path) != 0 ? 1 : 0;
     },
     true, true},
    {"GetPrivateProfileStruct", false,
     [](const char* path) {
       uint8_t block[3] = {};
       return VantorGetPrivateProfileStruct("S", "B", block, sizeof block, path) != 0 ? 1 : 0;
     },
     false, false},
};

TEST_F(EndToEnd, OnlyThePrivateWritersClearTheReadOnlyAttribute) {
  const std::string original = "[S]\nK=1\n[T]\nM=1\n";
  for (const ReadOnlyCase& c : kReadOnlyCases) {
    // The case before may have left this file read-only, which would stop the rewrite below, so
    // the attribute is reset first. The caller's file does not exist before its first case; the
    // reset then fails, and its result is not looked at.
    const std::string& path = c.libraryProfile ? profile_ : private_;
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteTextFile(path, original));
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(c.write(path.c_str()), c.succeeds ? 1 : 0) << c.what;
    EXPECT_EQ(IsReadOnly(path), !c.clearsReadOnly) << c.what;
    // A refused write must leave every byte as it was, even where the attribute was cleared; a
    // reported success must have changed the file.
    if (!c.succeeds) {
      EXPECT_EQ(ReadTextFile(path), original) << c.what;
    } else {
      EXPECT_NE(ReadTextFile(path), original) << c.what;
    }
  }
}

// ---- Blocks ----------------------------------------------------------------

// Blocks bypass the engine and the markers, and an engine rewrite of their
// section keeps them readable.
TEST_F(EndToEnd, BlocksSurviveEngineWritesAndIgnoreTheFormat) {
  const uint8_t block[6] = {0x00, 0x0A, 0x0D, 0x3D, 0x5B, 0xFF};
  uint8_t read[sizeof block] = {};
  for (const Format& format : kFormats) {
    ASSERT_TRUE(WriteTextFile(private_, Stored(format, "[Blocks]\nK=1\n")));
    ASSERT_NE(VantorWritePrivateProfileStruct("Blocks", "Data", block, sizeof block, private_.c_str()), 0)
        << format.name;
    ASSERT_EQ(VantorWritePrivateProfileString("Blocks", "After", "2", private_.c_str()), 1) << format.name;
    ASSERT_EQ(VantorWritePrivateProfileString("Blocks", "After", nullptr, private_.c_str()), 1)
        << format.name;
    memset(read, 0, sizeof read);
    ASSERT_NE(VantorGetPrivateProfileStruct("Blocks", "Data", read, sizeof read, private_.c_str()), 0)
        << format.name;
    EXPECT_EQ(memcmp(read, block, sizeof block), 0) << format.name;
  }
  const std::string created = directory_.Path("blocks-only.ini");
  ASSERT_NE(VantorWritePrivateProfileStruct("B", "D", block, sizeof block, created.c_str()), 0);
  memset(read, 0, sizeof read);
  ASSERT_NE(VantorGetPrivateProfileStruct("b", "d", read, sizeof read, created.c_str()), 0) << "names fold";
  EXPECT_EQ(memcmp(read, block, sizeof block), 0);
}

}  // namespace
}  // namespace vantor
