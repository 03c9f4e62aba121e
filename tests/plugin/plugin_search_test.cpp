// The plug-in search through the exports: kinds, directories, the order of
// calls, overlapping searches and paths that do not fit.
//
// Tests that run in parallel processes share the library's directory. Each
// test that puts files there owns one kind (12 and 13 below), and its file
// names carry the test's name and process id, so a search there sees only the
// test's own files.
#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "plugin/plugin_kinds.h"
#include "tests/plugin/plugin_files.h"

namespace {

using plugin_test::Fixture;
using plugin_test::Place;
using plugin_test::PlugInFiles;
using plugin_test::UniqueStem;

constexpr int32_t kClosed = 0;
constexpr int32_t kNotClosed = -1;
constexpr uint32_t kKindTwelve = 12;  // "zxt"
constexpr uint32_t kKindThirteen = 13;  // "vqj"
constexpr uint32_t kKindEleven = 11;  // "wqv"
constexpr uint32_t kKindFourteen = 14;  // "gqx"
constexpr uint32_t kKindFifteen = 15;  // "lqz"
constexpr char kUntouchedPath[] = "untouched";
const HANDLE kUntouchedHandle = reinterpret_cast<HANDLE>(0x1234);

PlugInFindData NewSearch(uint32_t kind) {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = kind;
  return search;
}

std::string Within(const std::string& directory, const std::string& name) { return directory + "\\" + name; }

// A successful call leaves the full path of the file found, whose last part is
// the name in findData, and always kind 0.
void ExpectFound(const PlugInFindData& search, const std::string& directory) {
  EXPECT_EQ(search.kind, 0u);
  EXPECT_EQ(std::string(search.filePath), Within(directory, search.findData.cFileName));
}

TEST(PlugInSearch, FindsBothFilesOfKindTwelveBesideTheLibraryThenEnds) {
  PlugInFiles files(Place::kLibraryDirectory);
  const std::set<std::string> expected = {files.Copy(Fixture::kTwoExports, UniqueStem() + "_a.zxt"),
                                          files.Copy(Fixture::kOneExport, UniqueStem() + "_b.zxt")};
  PlugInFindData search = NewSearch(kKindTwelve);
  std::set<std::string> found;
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(VantorFindPlugIn(&search), VANTOR_OK) << "call " << call;
    ExpectFound(search, files.Directory());
    found.insert(search.filePath);
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

TEST(PlugInSearch, EveryKindLooksForItsOwnExtension) {
  PlugInFiles files(Place::kTemporaryDirectory);
  for (const vantor::PlugInKind& row : vantor::PlugInKinds) {
    files.Copy(Fixture::kOneExport, "kind" + std::to_string(row.kind) + "." + row.extension);
  }
  for (const vantor::PlugInKind& row : vantor::PlugInKinds) {
    SCOPED_TRACE(row.kind);
    PlugInFindData search = NewSearch(row.kind);
    ASSERT_EQ(VantorFindPlugInEx(&search, files.Directory().c_str()), VANTOR_OK);
    EXPECT_EQ(std::string(search.filePath),
              Within(files.Directory(), "kind" + std::to_string(row.kind) + "." + row.extension));
    EXPECT_EQ(VantorFindPlugInEx(&search, files.Directory().c_str()), VANTOR_ERROR);
    EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
  }
}

TEST(PlugInSearch, UnknownKindFailsLeavesKindZeroAndTouchesNothingElse) {
  for (uint32_t kind : {2u, 10u, 16u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    PlugInFindData search = NewSearch(kind);
    std::strcpy(search.filePath, kUntouchedPath);
    search.findHandle = kUntouchedHandle;
    EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
    EXPECT_EQ(search.kind, 0u);
    EXPECT_STREQ(search.filePath, kUntouchedPath);
    EXPECT_EQ(search.findHandle, kUntouchedHandle);
  }
}

TEST(PlugInSearch, DirectoryWithoutAMatchingFileFailsAndItsCloseGivesMinusOne) {
  PlugInFiles files(Place::kTemporaryDirectory);
  files.Copy(Fixture::kOneExport, "other_kind.wqv");
  PlugInFindData search = NewSearch(kKindTwelve);
  EXPECT_EQ(VantorFindPlugInEx(&search, files.Directory().c_str()), VANTOR_ERROR);
  EXPECT_EQ(search.findHandle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(VantorFindPlugInEx(&search, files.Directory().c_str()), VANTOR_ERROR) << "nothing to continue";
  EXPECT_EQ(VantorFindPlugInClose(&search), kNotClosed);
}

TEST(PlugInSearch, RecordThatBeganNoSearchNeitherContinuesNorCloses) {
  PlugInFindData search = NewSearch(0);
  std::strcpy(search.filePath, kUntouchedPath);
  EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
  EXPECT_STREQ(search.filePath, kUntouchedPath);
  EXPECT_EQ(VantorFindPlugInClose(&search), kNotClosed);
}

TEST(PlugInSearch, GivenDirectoryThenTheLibraryDirectoryAgain) {
  PlugInFiles given(Place::kTemporaryDirectory);
  PlugInFiles library(Place::kLibraryDirectory);
  const std::string inGiven = given.Copy(Fixture::kOneExport, UniqueStem() + ".vqj");
  const std::string inLibrary = library.Copy(Fixture::kOneExport, UniqueStem() + ".vqj");

  PlugInFindData search = NewSearch(kKindThirteen);
  ASSERT_EQ(VantorFindPlugInEx(&search, given.Directory().c_str()), VANTOR_OK);
  EXPECT_EQ(std::string(search.filePath), inGiven);
  EXPECT_EQ(VantorFindPlugInEx(&search, given.Directory().c_str()), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);

  search.kind = kKindThirteen;
  ASSERT_EQ(VantorFindPlugIn(&search), VANTOR_OK);
  EXPECT_EQ(std::string(search.filePath), inLibrary);
  EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

TEST(PlugInSearch, DirectoryIsUsedExactlyAsPassed) {
  PlugInFiles files(Place::kTemporaryDirectory);
  files.Copy(Fixture::kOneExport, "a.gqx");
  files.Copy(Fixture::kOneExport, "b.gqx");
  const std::string withBackslash = files.Directory() + "\\";
  PlugInFindData search = NewSearch(kKindFourteen);
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(VantorFindPlugInEx(&search, withBackslash.c_str()), VANTOR_OK) << "call " << call;
    ExpectFound(search, withBackslash);  // two backslashes in a row, on every call
  }
  EXPECT_EQ(VantorFindPlugInEx(&search, withBackslash.c_str()), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

TEST(PlugInSearch, OverlappingSearchesEachReportTheirOwnPaths) {
  PlugInFiles first(Place::kTemporaryDirectory);
  PlugInFiles second(Place::kTemporaryDirectory);
  // Two temporary directories of one test need distinct names.
  ASSERT_NE(first.Directory(), second.Directory());
  const std::set<std::string> inFirst = {first.Copy(Fixture::kOneExport, "a.wqv"),
                                         first.Copy(Fixture::kOneExport, "b.wqv")};
  const std::set<std::string> inSecond = {second.Copy(Fixture::kOneExport, "c.wqv"),
                                          second.Copy(Fixture::kOneExport, "d.wqv")};
  PlugInFindData one = NewSearch(kKindEleven);
  PlugInFindData other = NewSearch(kKindEleven);
  std::set<std::string> foundByOne, foundByOther;

  ASSERT_EQ(VantorFindPlugInEx(&one, first.Directory().c_str()), VANTOR_OK);
  foundByOne.insert(one.filePath);
  ASSERT_EQ(VantorFindPlugInEx(&other, second.Directory().c_str()), VANTOR_OK);
  foundByOther.insert(other.filePath);
  // Each continues in its own directory although the other began later.
  ASSERT_EQ(VantorFindPlugIn(&one), VANTOR_OK);
  ExpectFound(one, first.Directory());
  foundByOne.insert(one.filePath);
  ASSERT_EQ(VantorFindPlugIn(&other), VANTOR_OK);
  ExpectFound(other, second.Directory());
  foundByOther.insert(other.filePath);

  EXPECT_EQ(foundByOne, inFirst);
  EXPECT_EQ(foundByOther, inSecond);
  EXPECT_EQ(VantorFindPlugIn(&one), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugIn(&other), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&one), kClosed);
  EXPECT_EQ(VantorFindPlugInClose(&other), kClosed);
}

TEST(PlugInSearch, SettingKindAgainBeginsANewSearchInTheSameRecord) {
  PlugInFiles first(Place::kTemporaryDirectory);
  PlugInFiles second(Place::kTemporaryDirectory);
  first.Copy(Fixture::kOneExport, "a.wqv");
  first.Copy(Fixture::kOneExport, "b.wqv");
  const std::string inSecond = second.Copy(Fixture::kOneExport, "only.lqz");
  PlugInFindData search = NewSearch(kKindEleven);
  ASSERT_EQ(VantorFindPlugInEx(&search, first.Directory().c_str()), VANTOR_OK);
  ASSERT_EQ(VantorFindPlugInClose(&search), kClosed);
  search.kind = kKindFifteen;
  ASSERT_EQ(VantorFindPlugInEx(&search, second.Directory().c_str()), VANTOR_OK);
  EXPECT_EQ(std::string(search.filePath), inSecond);
  EXPECT_EQ(VantorFindPlugInEx(&search, nullptr), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

// filePath holds 260 characters with its terminator, so "\*.zxt" fits behind
// a directory of at most 253.
TEST(PlugInSearch, DirectoryOrPatternThatDoesNotFitFailsAndWritesNothing) {
  constexpr size_t kLongestDirectoryWithPattern = VANTOR_PLUGIN_PATH_LENGTH - 1 - std::strlen("\\*.zxt");
  struct Case {
    size_t length;
    bool patternWritten;
  };
  const Case cases[] = {{kLongestDirectoryWithPattern, true},
                        {kLongestDirectoryWithPattern + 1, false},
                        {VANTOR_PLUGIN_PATH_LENGTH - 1, false},  // fits the directory buffer, not the pattern
                        {VANTOR_PLUGIN_PATH_LENGTH, false},
                        {4 * VANTOR_PLUGIN_PATH_LENGTH, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string directory = "C:\\" + std::string(c.length - 3, 'n');  // no such directory
    PlugInFindData search = NewSearch(kKindTwelve);
    std::strcpy(search.filePath, kUntouchedPath);
    search.findHandle = kUntouchedHandle;
    EXPECT_EQ(VantorFindPlugInEx(&search, directory.c_str()), VANTOR_ERROR);
    EXPECT_EQ(search.kind, 0u);
    EXPECT_EQ(search.findHandle, INVALID_HANDLE_VALUE) << "ended like a search that found nothing";
    EXPECT_EQ(std::string(search.filePath), c.patternWritten ? directory + "\\*.zxt" : kUntouchedPath);
    EXPECT_EQ(VantorFindPlugInClose(&search), kNotClosed);
  }
}

std::wstring Extended(const std::string& path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

// A directory with one empty file whose full path is longer than the ANSI
// functions take; made and removed through the extended-length form.
struct LongPathFile {
  std::string directory;
  std::string name;
  bool made = false;

  LongPathFile(std::string directoryPath, std::string fileName)
      : directory(std::move(directoryPath)), name(std::move(fileName)) {
    if (!::CreateDirectoryA(directory.c_str(), nullptr)) return;
    HANDLE file = ::CreateFileW(Extended(Within(directory, name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    made = file != INVALID_HANDLE_VALUE;
    if (made) ::CloseHandle(file);
  }
  ~LongPathFile() {
    ::DeleteFileW(Extended(Within(directory, name)).c_str());
    ::RemoveDirectoryA(directory.c_str());
  }
};

TEST(PlugInSearch, ResultPathThatDoesNotFitFailsAndLeavesTheSearchToClose) {
  PlugInFiles files(Place::kTemporaryDirectory);
  // The pattern fits behind this directory; the path of the file found does not.
  constexpr size_t kDirectoryLength = 230;
  constexpr size_t kNameLength = 40;
  ASSERT_LT(files.Directory().size() + 2, kDirectoryLength);
  const LongPathFile deep(
      Within(files.Directory(), std::string(kDirectoryLength - files.Directory().size() - 1, 'd')),
      std::string(kNameLength - 4, 'l') + ".zxt");
  ASSERT_TRUE(deep.made) << ::GetLastError();
  ASSERT_GE(deep.directory.size() + 1 + deep.name.size(), size_t{VANTOR_PLUGIN_PATH_LENGTH});

  PlugInFindData search = NewSearch(kKindTwelve);
  EXPECT_EQ(VantorFindPlugInEx(&search, deep.directory.c_str()), VANTOR_ERROR);
  EXPECT_EQ(std::string(search.filePath), Within(deep.directory, "*.zxt")) << "the pattern stays";
  EXPECT_STREQ(search.findData.cFileName, deep.name.c_str());
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

}  // namespace
