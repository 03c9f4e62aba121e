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
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "plugin/plugin_kinds.h"
#include "tests/plugin/plugin_files.h"

namespace {

using plugin_test::Fixture;
using plugin_test::Place;
using plugin_test::PlugInFiles;
using plugin_test::UniqueStem;

// The two results of VantorFindPlugInClose: 0 when an open search was ended, -1 when the record
// held none.
constexpr int32_t kClosed = 0;
constexpr int32_t kNotClosed = -1;
constexpr uint32_t kKindTwelve = 12;         // "zxt"
constexpr uint32_t kKindThirteen = 13;       // "vqj"
constexpr uint32_t kKindEleven = 11;         // "wqv"
constexpr uint32_t kKindFourteen = 14;       // "gqx"
constexpr uint32_t kKindFifteen = 15;        // "lqz"
constexpr uint32_t kKindNineNineNine = 999;  // "cqj"
constexpr char kUntouchedPath[] = "untouched";
// A handle value that belongs to no search of these tests. It shows whether a call replaced
// findHandle, and it must not be passed to a close while it is still there.
const HANDLE kUntouchedHandle = reinterpret_cast<HANDLE>(0x1234);

// A kind other than zero makes the next find call begin a search. The call sets it back to zero,
// so the calls after it continue that search until the caller sets a kind again.
PlugInFindData NewSearch(uint32_t kind) {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = kind;
  return search;
}

// Joins without tidying up: a directory that ends in a backslash gives two in a row, which some
// tests below rely on.
std::string Within(const std::string& directory, const std::string& name) { return directory + "\\" + name; }

// A successful call leaves the full path of the file found, whose last part is
// the name in findData, and always kind 0.
void ExpectFound(const PlugInFindData& search, const std::string& directory) {
  EXPECT_EQ(search.kind, 0u);
  EXPECT_EQ(std::string(search.filePath), Within(directory, search.findData.cFileName));
}

// Both fixtures lie beside the library, and two calls must report each of them once. The paths are
// compared as sets because the system promises no order.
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
  // Reaching the end fails the call but leaves the search open, so the close after it still gives
  // 0.
  EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

// Files of all kinds lie in one directory at the same time, so a single hit followed by the end
// shows that a search matches its own extension and none of the others.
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

// An unknown kind is turned down before a search begins, so path and handle keep their markers;
// only the kind is reset. The record is not closed here, since its handle is a made-up value.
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
  // The failed start stores the invalid handle. That is how the later calls on this record know
  // that there is nothing to continue or to close.
  EXPECT_EQ(search.findHandle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(VantorFindPlugInEx(&search, files.Directory().c_str()), VANTOR_ERROR) << "nothing to continue";
  EXPECT_EQ(VantorFindPlugInClose(&search), kNotClosed);
}

// The record is all zero apart from its path, so its handle is null, not INVALID_HANDLE_VALUE.
// Both have to count as no search.
TEST(PlugInSearch, RecordThatBeganNoSearchNeitherContinuesNorCloses) {
  PlugInFindData search = NewSearch(0);
  std::strcpy(search.filePath, kUntouchedPath);
  EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
  EXPECT_STREQ(search.filePath, kUntouchedPath);
  EXPECT_EQ(VantorFindPlugInClose(&search), kNotClosed);
}

// The system frees its search data on the close; the record must not keep a
// handle that a later search may be given again.
TEST(PlugInSearch, ClosedSearchNeitherClosesAgainNorContinues) {
  // Two files, so that the later search still has one to report after the calls on the closed
  // record.
  PlugInFiles files(Place::kTemporaryDirectory);
  files.Copy(Fixture::kOneExport, "a.wqv");
  files.Copy(Fixture::kOneExport, "b.wqv");
  PlugInFindData closed = NewSearch(kKindEleven);
  ASSERT_EQ(VantorFindPlugInEx(&closed, files.Directory().c_str()), VANTOR_OK);
  ASSERT_EQ(VantorFindPlugInClose(&closed), kClosed);
  EXPECT_EQ(closed.findHandle, INVALID_HANDLE_VALUE);
  const std::string reported = closed.filePath;

  PlugInFindData later = NewSearch(kKindEleven);
  // Opened after the close, so the system may hand out the same handle value again. If the closed
  // record still held it, the second close would end this search, and the continuation would take
  // a file from it.
  ASSERT_EQ(VantorFindPlugInEx(&later, files.Directory().c_str()), VANTOR_OK);
  EXPECT_EQ(VantorFindPlugInClose(&closed), kNotClosed) << "a second close";
  EXPECT_EQ(VantorFindPlugIn(&closed), VANTOR_ERROR) << "a continuation after the close";
  EXPECT_EQ(std::string(closed.filePath), reported);
  EXPECT_EQ(VantorFindPlugIn(&later), VANTOR_OK) << "the later search is still open";
  ExpectFound(later, files.Directory());
  EXPECT_EQ(VantorFindPlugInClose(&later), kClosed);
}

// The two files have the same name in different directories, so only the full path shows which
// directory was searched. After the close, setting the kind again starts over in the same record,
// and VantorFindPlugIn then looks beside the library whatever directory was used before.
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

// Beside the tests the program's directory is the library's as well; a copy
// of the library loaded from elsewhere tells the two apart.
TEST(PlugInSearch, LibraryDirectoryIsThatOfTheLibraryNotOfTheProgram) {
  PlugInFiles elsewhere(Place::kTemporaryDirectory);
  const std::string copyPath =
      elsewhere.CopyFrom(plugin_test::LibraryDirectory() + "\\Vantor.dll", "VantorElsewhere.dll");
  const std::string inCopyDirectory = elsewhere.Copy(Fixture::kOneExport, "only.cqj");
  // Declared after the files object and therefore destroyed before it, also when an assertion
  // leaves the test early. The library copy has to be unloaded before its file can be deleted.
  struct LoadedCopy {
    HMODULE module;
    ~LoadedCopy() {
      if (module != nullptr) ::FreeLibrary(module);
    }
  } copy{::LoadLibraryA(copyPath.c_str())};
  ASSERT_NE(copy.module, nullptr) << ::GetLastError();
  using FindCall = VantorResult(WINAPI*)(PlugInFindData*);
  using CloseCall = int32_t(WINAPI*)(PlugInFindData*);
  // Both functions are fetched from the copy. The exports the test calls by name belong to the
  // other module and would search that one's directory.
  auto find =
      reinterpret_cast<FindCall>(reinterpret_cast<void*>(::GetProcAddress(copy.module, "VantorFindPlugIn")));
  auto close = reinterpret_cast<CloseCall>(
      reinterpret_cast<void*>(::GetProcAddress(copy.module, "VantorFindPlugInClose")));
  ASSERT_NE(find, nullptr);
  ASSERT_NE(close, nullptr);

  PlugInFindData search = NewSearch(kKindNineNineNine);
  ASSERT_EQ(find(&search), VANTOR_OK);
  // The fixture exists only in the temporary directory, so finding it shows that the copy went by
  // its own path.
  EXPECT_EQ(std::string(search.filePath), inCopyDirectory);
  EXPECT_EQ(find(&search), VANTOR_ERROR);
  EXPECT_EQ(close(&search), kClosed);
}

TEST(PlugInSearch, DirectoryIsUsedExactlyAsPassed) {
  PlugInFiles files(Place::kTemporaryDirectory);
  files.Copy(Fixture::kOneExport, "a.gqx");
  files.Copy(Fixture::kOneExport, "b.gqx");
  // The trailing backslash is neither removed nor merged with the one the library adds. The second
  // call matters too, because it builds its path from the directory kept since the first.
  const std::string withBackslash = files.Directory() + "\\";
  PlugInFindData search = NewSearch(kKindFourteen);
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(VantorFindPlugInEx(&search, withBackslash.c_str()), VANTOR_OK) << "call " << call;
    ExpectFound(search, withBackslash);  // two backslashes in a row, on every call
  }
  EXPECT_EQ(VantorFindPlugInEx(&search, withBackslash.c_str()), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

// Two records search at the same time and take turns. A directory or handle shared between them
// would make the first continue in the directory of the second, and the sets at the end would
// differ.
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

// The first search is closed with one of its two files not yet reported, and the record is used
// again for another kind and directory. Nothing of the old search may come through: the new one
// reports its single file and then ends.
TEST(PlugInSearch, SettingKindAgainBeginsANewSearchInTheSameRecord) {
  PlugInFiles first(Place::kTemporaryDirectory);
  PlugInFiles second(Place::kTemporaryDirectory);
  first.Copy(Fixture::kOneExport, "a.wqv");
  first.Copy(Fixture::kOneExport, "b.wqv");
  const std::string inSecond = second.Copy(Fixture::kOneExport, "only.lqz");
  PlugInFindData search = NewSearch(kKindEleven);
  ASSERT_EQ(VantorFindPlugInEx(&search, first.Directory().c_str()), VANTOR_OK);
  // Closed before the kind is set, because the new search stores its own handle in the record and
  // the old one could then no longer be closed.
  ASSERT_EQ(VantorFindPlugInClose(&search), kClosed);
  search.kind = kKindFifteen;
  ASSERT_EQ(VantorFindPlugInEx(&search, second.Directory().c_str()), VANTOR_OK);
  EXPECT_EQ(std::string(search.filePath), inSecond);
  // A null directory is accepted here because the kind is zero again: the call continues and does
  // not need the argument.
  EXPECT_EQ(VantorFindPlugInEx(&search, nullptr), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

// filePath holds 260 characters with its terminator, so "\*.zxt" fits behind
// a directory of at most 253.
TEST(PlugInSearch, DirectoryOrPatternThatDoesNotFitFailsAndWritesNothing) {
  // 260 less the terminator less the 6 characters of the pattern part gives 253.
  constexpr size_t kLongestDirectoryWithPattern = VANTOR_PLUGIN_PATH_LENGTH - 1 - std::strlen("\\*.zxt");
  struct Case {
    size_t length;
    bool patternWritten;
  };
  // At 253 the pattern makes 259 characters and fits with its terminator. At 254 it would need 261
  // bytes, so filePath keeps its old text. The longest case also goes far past the buffer, where
  // an unbounded copy would do damage.
  const Case cases[] = {{kLongestDirectoryWithPattern, true},
                        {kLongestDirectoryWithPattern + 1, false},
                        {VANTOR_PLUGIN_PATH_LENGTH - 1, false},  // fits the directory buffer, not the pattern
                        {VANTOR_PLUGIN_PATH_LENGTH, false},
                        {4 * VANTOR_PLUGIN_PATH_LENGTH, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The drive prefix is 3 characters long, so the whole string has exactly the wanted length.
    const std::string directory = "C:\\" + std::string(c.length - 3, 'n');  // no such directory
    PlugInFindData search = NewSearch(kKindTwelve);
    std::strcpy(search.filePath, kUntouchedPath);
    // Unlike with an unknown kind, this marker must be replaced, so that the close below finds no
    // search instead of a made-up handle.
    search.findHandle = kUntouchedHandle;
    EXPECT_EQ(VantorFindPlugInEx(&search, directory.c_str()), VANTOR_ERROR);
    EXPECT_EQ(search.kind, 0u);
    EXPECT_EQ(search.findHandle, INVALID_HANDLE_VALUE) << "ended like a search that found nothing";
    // In the first case the pattern fitted and was written before the system reported that there
    // is no such directory; in the others the marker is still there.
    EXPECT_EQ(std::string(search.filePath), c.patternWritten ? directory + "\\*.zxt" : kUntouchedPath);
    EXPECT_EQ(VantorFindPlugInClose(&search), kNotClosed);
  }
}

// The prefix lifts the MAX_PATH limit for the wide functions but also turns off path clean-up, so
// the path must be absolute and use backslashes. Widening one char at a time is right for ASCII
// paths alone.
std::wstring Extended(const std::string& path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

// A directory with empty files, some of whose full paths may be longer than
// the ANSI functions take; made and removed through the extended-length form.
struct LongPathFiles {
  std::string directory;
  std::vector<std::string> names;
  // True only when the directory and all of its files were created; the tests assert it before
  // they search.
  bool made = false;

  LongPathFiles(std::string directoryPath, std::vector<std::string> fileNames)
      : directory(std::move(directoryPath)), names(std::move(fileNames)) {
    // The directory itself is short enough for the ANSI call; only the names inside it may go over
    // the limit.
    if (!::CreateDirectoryA(directory.c_str(), nullptr)) return;
    made = true;
    for (const std::string& name : names) {
      HANDLE file = ::CreateFileW(Extended(Within(directory, name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      // One failure keeps this false, while the loop still tries the remaining names.
      made = made && file != INVALID_HANDLE_VALUE;
      if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
  }
  // The files go first because only an empty directory can be removed. The tests declare this
  // object after their PlugInFiles, so it is destroyed earlier and the parent directory is empty
  // when its turn comes.
  ~LongPathFiles() {
    for (const std::string& name : names) ::DeleteFileW(Extended(Within(directory, name)).c_str());
    ::RemoveDirectoryA(directory.c_str());
  }
};

// The pattern and short names fit behind this directory; a name of
// kLongNameLength characters does not.
constexpr size_t kDeepDirectoryLength = 230;
// Behind a directory of 230 characters and a backslash this makes 271, past the 259 that fit,
// while the pattern ends at 236.
constexpr size_t kLongNameLength = 40;

// The caller has made sure that the temporary directory is shorter.
std::string DeepDirectory(const PlugInFiles& files) {
  // Pads with one long folder name up to the fixed length. A temporary directory of 80 characters
  // gets 149 of them: 80 + 1 + 149 = 230.
  return Within(files.Directory(), std::string(kDeepDirectoryLength - files.Directory().size() - 1, 'd'));
}

// 36 letters and the 4 characters of the extension.
std::string LongName() { return std::string(kLongNameLength - 4, 'l') + ".zxt"; }

// The system finds the file, but its full path is too long for filePath. The call fails with the
// name already in findData and the search open, so the close gives 0, unlike after a search that
// found nothing.
TEST(PlugInSearch, ResultPathThatDoesNotFitFailsAndLeavesTheSearchToClose) {
  PlugInFiles files(Place::kTemporaryDirectory);
  // Leaves room for the backslash and a folder name; with a longer directory the unsigned
  // subtraction in DeepDirectory would wrap around.
  ASSERT_LT(files.Directory().size() + 2, kDeepDirectoryLength);
  const LongPathFiles deep(DeepDirectory(files), {LongName()});
  ASSERT_TRUE(deep.made) << ::GetLastError();
  // Makes sure of the premise: 230 + 1 + 40 = 271 is at least 260.
  ASSERT_GE(deep.directory.size() + 1 + kLongNameLength, size_t{VANTOR_PLUGIN_PATH_LENGTH});

  PlugInFindData search = NewSearch(kKindTwelve);
  EXPECT_EQ(VantorFindPlugInEx(&search, deep.directory.c_str()), VANTOR_ERROR);
  EXPECT_EQ(std::string(search.filePath), Within(deep.directory, "*.zxt")) << "the pattern stays";
  EXPECT_STREQ(search.findData.cFileName, LongName().c_str());
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

// Whichever place the system gives the long name, the call that meets it
// fails and keeps filePath, and the calls after it still report the files
// that fit, in the search's own directory.
TEST(PlugInSearch, ResultPathThatDoesNotFitMidwayKeepsThePathAndTheSearchGoesOn) {
  PlugInFiles files(Place::kTemporaryDirectory);
  ASSERT_LT(files.Directory().size() + 2, kDeepDirectoryLength);
  const LongPathFiles deep(DeepDirectory(files), {"s1.zxt", LongName(), "s2.zxt"});
  ASSERT_TRUE(deep.made) << ::GetLastError();
  const std::string pattern = Within(deep.directory, "*.zxt");
  // One call for each of the three files, in whatever order they come, and one that meets the end.
  constexpr int kCallsForThreeFilesAndTheEnd = 4;

  PlugInFindData search = NewSearch(kKindTwelve);
  std::set<std::string> reported;
  int failures = 0;
  bool metTheLongName = false;
  for (int call = 0; call < kCallsForThreeFilesAndTheEnd; ++call) {
    SCOPED_TRACE(call);
    // What filePath must still hold if this call fails. On the first call that is the pattern,
    // which is written before any file is found; later it is whatever the record held before the
    // call.
    const std::string before = call == 0 ? pattern : std::string(search.filePath);
    if (VantorFindPlugInEx(&search, deep.directory.c_str()) == VANTOR_OK) {
      ExpectFound(search, deep.directory);
      reported.insert(search.filePath);
    } else {
      ++failures;
      EXPECT_EQ(std::string(search.filePath), before);
      // Once seen it stays true, so it does not matter whether the long name or the end comes
      // first among the failures.
      metTheLongName = metTheLongName || LongName() == search.findData.cFileName;
    }
  }
  EXPECT_EQ(reported,
            (std::set<std::string>{Within(deep.directory, "s1.zxt"), Within(deep.directory, "s2.zxt")}));
  // Both failures return VANTOR_ERROR, so a caller cannot tell them apart by the result; the name
  // in findData shows which one it was here.
  EXPECT_EQ(failures, 2) << "the long name and the end";
  EXPECT_TRUE(metTheLongName);
  // Asking again after the end fails once more and does not start over, and the search can still
  // be closed.
  EXPECT_EQ(VantorFindPlugIn(&search), VANTOR_ERROR);
  EXPECT_EQ(VantorFindPlugInClose(&search), kClosed);
}

}  // namespace
