// The read cache: what the attribute query reports for each kind of change,
// reads after every kind of change (never the old content), the age rule,
// the bounds, the host's switch, threads, and a second process's writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/ini_engine.h"
#include "profile/engine/read/read_cache.h"
#include "profile/engine/platform/read_cache_system.h"
#include "tests/profile/engine/engine_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::ReadCacheClockAhead;
using test::StampOf;
using test::WaitForLaterChangeTime;
using test::WriteBytes;

constexpr char kSwitch[] = "VANTOR_PROFILE_CACHE";

std::string ValueOf(const std::string& path, const char* section = "Printer", const char* key = "Name") {
  char out[64] = {};
  IniReadString(section, key, "none", out, sizeof out, path.c_str());
  return out;
}

std::string Profile(const std::string& name) { return "[Printer]\nName=" + name + "\nCount=3\n"; }

// ---- The platform's ways of changing a file ---------------------------------

void SetWriteTime(const std::string& path, int64_t ticks) {
#ifdef _WIN32
  HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
  ::CloseHandle(file);
#else
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ticks / kStampTicksPerSecond);
  times[1].tv_nsec = static_cast<long>(ticks % kStampTicksPerSecond) * 100;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

// Sets an attribute (the read-only one) and takes it back off.
void ToggleAttribute(const std::string& path) {
#ifdef _WIN32
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
#else
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  ASSERT_EQ(chmod(path.c_str(), status.st_mode & ~S_IWUSR), 0);
  ASSERT_EQ(chmod(path.c_str(), status.st_mode), 0);
#endif
}

void RenameIntoPlace(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  ASSERT_FALSE(error) << error.message();
}

// One way of changing the file: it leaves the content `Profile(next)`, or
// the old one where it changes only the attributes.
struct Change {
  const char* name;
  bool changesContent;
  std::function<void(const std::string& path, const std::string& next)> apply;
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"library write", true,
       [](const std::string& path, const std::string& next) {
         ASSERT_EQ(IniWriteString("Printer", "Name", next.c_str(), path.c_str()), 1);
       }},
      {"rewrite of the same size", true,
       [](const std::string& path, const std::string& next) { WriteBytes(path, Profile(next)); }},
      {"rename of another file into place", true,
       [](const std::string& path, const std::string& next) {
         const std::string other = path + ".new";
         WriteBytes(other, Profile(next));
         RenameIntoPlace(other, path);
       }},
      {"same size, write time set back", true,
       [](const std::string& path, const std::string& next) {
         const FileStamp before = StampOf(path);
         WriteBytes(path, Profile(next));
         SetWriteTime(path, before.writeTime);
         const FileStamp after = StampOf(path);
         EXPECT_EQ(after.size, before.size);
         EXPECT_EQ(after.writeTime, before.writeTime);  // only the change time tells
       }},
      {"attribute set and cleared", false,
       [](const std::string& path, const std::string&) { ToggleAttribute(path); }},
  };
  return changes;
}

// ---- What the attribute query reports -------------------------------------

TEST(ReadCacheStampTest, ChangeTimeMovesOnEveryKindOfChange) {
  TempDirectory dir;
  const std::string path = dir.Path("stamped.ini");
  for (const Change& change : Changes()) {
    WriteBytes(path, Profile("first"));
    WaitForLaterChangeTime(path);
    const FileStamp before = StampOf(path);
    EXPECT_NE(before.changeTime, 0) << change.name;
    EXPECT_TRUE(before.isPlainFile);
    WaitForLaterChangeTime(path);
    change.apply(path, "other");
    const FileStamp after = StampOf(path);
    EXPECT_GT(after.changeTime, before.changeTime) << change.name;
    EXPECT_NE(after, before) << change.name;
  }
}

TEST(ReadCacheStampTest, LeavesDirectoriesAndOddNamesToTheDisk) {
  TempDirectory dir;
  std::filesystem::create_directory(dir.Path("folder.ini"));
  EXPECT_FALSE(StampOf(dir.Path("folder.ini")).isPlainFile);
  char key[kCacheKeyCapacity];
  EXPECT_FALSE(MakeCacheKey("", key, sizeof key));
  EXPECT_FALSE(MakeCacheKey(std::string(kCacheKeyCapacity, 'a').c_str(), key, sizeof key));
#ifdef _WIN32
  for (const char* name : {"NUL", "C:\\x\\nul.ini", "C:\\x\\a*.ini", "C:\\x\\a.ini:stream",
                           "\\\\?\\C:\\x.ini", "\\\\.\\C:\\x.ini", "C:\\x\\a.ini.", "C:\\x\\a.ini "}) {
    EXPECT_FALSE(MakeCacheKey(name, key, sizeof key)) << name;
  }
  ASSERT_TRUE(MakeCacheKey("C:\\x\\..\\y/a.ini", key, sizeof key));
  EXPECT_STREQ(key, "C:\\y\\a.ini");
#endif
}

// ---- Reads --------------------------------------------------------------

TEST(ReadCacheTest, ServesAnOldUnchangedFileFromItsCopy) {
  TempDirectory dir;
  const std::string path = dir.Path("old.ini");
  WriteBytes(path, Profile("lp1"));
  ReadCacheClockAhead ahead;
  EXPECT_EQ(ValueOf(path), "lp1");
  const ReadCacheCounters filled = ReadCacheCountersForTests();
  EXPECT_EQ(filled.fills, 1u);
  EXPECT_EQ(filled.copies, 1u);
  EXPECT_EQ(ValueOf(path), "lp1");
  EXPECT_EQ(IniReadInt("printer", "COUNT", -1, path.c_str()), 3);
  const ReadCacheCounters served = ReadCacheCountersForTests();
  EXPECT_EQ(served.fills, 1u);
  EXPECT_EQ(served.hits, filled.hits + 2);
}

// A file whose last change is younger than the age rule is read from the
// disk every time and not kept.
TEST(ReadCacheTest, ReadsARecentlyChangedFileFromTheDisk) {
  TempDirectory dir;
  const std::string path = dir.Path("recent.ini");
  WriteBytes(path, Profile("lp1"));
  EmptyReadCache();
  const ReadCacheCounters before = ReadCacheCountersForTests();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ValueOf(path), "lp1");
  const ReadCacheCounters after = ReadCacheCountersForTests();
  EXPECT_EQ(after.fills, before.fills);
  EXPECT_EQ(after.hits, before.hits);
  EXPECT_EQ(after.copies, 0u);
}

TEST(ReadCacheTest, NeverAnswersFromACopyAfterAnyKindOfChange) {
  TempDirectory dir;
  const std::string path = dir.Path("changed.ini");
  ReadCacheClockAhead ahead;
  for (const Change& change : Changes()) {
    WriteBytes(path, Profile("before"));
    EXPECT_EQ(ValueOf(path), "before") << change.name;
    EXPECT_EQ(ValueOf(path), "before") << change.name;
    const ReadCacheCounters cached = ReadCacheCountersForTests();
    EXPECT_GE(cached.hits, 1u) << change.name;
    WaitForLaterChangeTime(path);
    change.apply(path, "after!");  // of the same length as "before"
    EXPECT_EQ(ValueOf(path), change.changesContent ? "after!" : "before") << change.name;
    // The copy was taken again from the changed file, not used.
    const ReadCacheCounters retaken = ReadCacheCountersForTests();
    EXPECT_EQ(retaken.hits, cached.hits) << change.name;
    EXPECT_EQ(retaken.fills, cached.fills + 1) << change.name;
    EXPECT_EQ(ValueOf(path), change.changesContent ? "after!" : "before") << change.name;
    WaitForLaterChangeTime(path);
  }
}

// The library's write drops the copy of this process before it returns.
TEST(ReadCacheTest, LibraryWriteDropsTheCopy) {
  TempDirectory dir;
  const std::string path = dir.Path("written.ini");
  WriteBytes(path, Profile("lp1"));
  ReadCacheClockAhead ahead;
  EXPECT_EQ(ValueOf(path), "lp1");
  EXPECT_EQ(ReadCacheCountersForTests().copies, 1u);
  ASSERT_EQ(IniWriteString("Printer", "Name", "lp2", path.c_str()), 1);
  EXPECT_EQ(ReadCacheCountersForTests().copies, 0u);
  EXPECT_EQ(ValueOf(path), "lp2");
}

// ---- A name that comes to stand for another file ---------------------------

// Gives the file the same creation, access and write times (POSIX: access
// and write), so that only its change time and identity tell it apart.
void SetAllTimes(const std::string& path, int64_t ticks) {
#ifdef _WIN32
  HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  EXPECT_TRUE(::SetFileTime(file, &time, &time, &time));
  ::CloseHandle(file);
#else
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ticks / kStampTicksPerSecond);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ticks % kStampTicksPerSecond) * 100;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

// Two folders holding a file of one name, size and times but another value;
// the reads go through the folder named "live", which Turn() makes name the
// other folder (and Turn() again the first). The two files' change times
// differ: where the stamp carries no identity (Wine), two files last changed
// within one tick of the file system's clock cannot be told apart.
class TwoFolders {
 public:
  static constexpr char kFirst[] = "first!";
  static constexpr char kSecond[] = "second";  // of the same length

  TwoFolders() {
    std::filesystem::create_directory(dir_.Path("live"));
    std::filesystem::create_directory(dir_.Path("other"));
    WriteBytes(Live(), Profile(kFirst));
    WriteBytes(dir_.Path("other") + "/p.ini", Profile(kSecond));
    const int64_t old = CurrentStampTime() - 3600 * kStampTicksPerSecond;
    SetAllTimes(Live(), old);
    WaitForLaterChangeTime(Live());
    SetAllTimes(dir_.Path("other") + "/p.ini", old);
  }

  std::string Live() const { return dir_.Path("live") + "/p.ini"; }

  void Turn() {
    RenameIntoPlace(dir_.Path("live"), dir_.Path("parked"));
    RenameIntoPlace(dir_.Path("other"), dir_.Path("live"));
    RenameIntoPlace(dir_.Path("parked"), dir_.Path("other"));
  }

  static void TurnFromHook(void* folders) { static_cast<TwoFolders*>(folders)->Turn(); }

 private:
  TempDirectory dir_;
};

TEST(ReadCacheStampTest, IdentityTellsFilesOfOneSizeAndTimesApart) {
  TwoFolders folders;
  const FileStamp first = StampOf(folders.Live());
  if (first.number == 0) GTEST_SKIP() << "this system gives no file identity with the attributes query";
  folders.Turn();
  const FileStamp second = StampOf(folders.Live());
  EXPECT_EQ(second.size, first.size);
  EXPECT_EQ(second.writeTime, first.writeTime);
  EXPECT_NE(second.number, first.number);
  folders.Turn();
  EXPECT_EQ(StampOf(folders.Live()).number, first.number);
}

// A name turned to another file of the same size and times is read from
// that file at once; a copy is never kept of one file under the other's
// stamp when the name turns while the copy is read from the disk.
TEST(ReadCacheTest, ANameTurnedToAnotherFileIsReadFreshAtOnce) {
  struct Case {
    const char* what;
    bool whileFilling;
  };
  const Case cases[] = {{"turned between two reads", false}, {"turned while the copy is read", true}};
  for (const Case& c : cases) {
    EmptyReadCache();
    TwoFolders folders;
    const std::string path = folders.Live();
    ReadCacheClockAhead ahead;
    if (c.whileFilling) {
      SetReadCacheFillHookForTests(&TwoFolders::TurnFromHook, &folders);
      EXPECT_EQ(ValueOf(path), TwoFolders::kSecond) << c.what;  // the file named when it was read
      SetReadCacheFillHookForTests(nullptr, nullptr);
    } else {
      EXPECT_EQ(ValueOf(path), TwoFolders::kFirst) << c.what;
      EXPECT_EQ(ValueOf(path), TwoFolders::kFirst) << c.what;
      EXPECT_GE(ReadCacheCountersForTests().hits, 1u) << c.what;
    }
    folders.Turn();
    const std::string now = c.whileFilling ? TwoFolders::kFirst : TwoFolders::kSecond;
    EXPECT_EQ(ValueOf(path), now) << c.what;
    EXPECT_EQ(ValueOf(path), now) << c.what;
    folders.Turn();
    const std::string back = c.whileFilling ? TwoFolders::kSecond : TwoFolders::kFirst;
    EXPECT_EQ(ValueOf(path), back) << c.what;
  }
}

// ---- Bounds -------------------------------------------------------------

TEST(ReadCacheTest, KeepsAtMostItsFileCountAndDropsTheLeastRecentlyUsed) {
  TempDirectory dir;
  constexpr size_t kFiles = kMostCachedFiles + 4;
  std::vector<std::string> paths;
  for (size_t i = 0; i < kFiles; ++i) {
    paths.push_back(dir.Path("many" + std::to_string(i) + ".ini"));
    WriteBytes(paths.back(), Profile("lp" + std::to_string(i)));
  }
  ReadCacheClockAhead ahead;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < kFiles; ++i) {
      EXPECT_EQ(ValueOf(paths[i]), "lp" + std::to_string(i));
      EXPECT_LE(ReadCacheCountersForTests().copies, kMostCachedFiles);
    }
  }
  // The last ones read are kept, the first ones were dropped.
  const ReadCacheCounters before = ReadCacheCountersForTests();
  EXPECT_EQ(before.copies, kMostCachedFiles);
  EXPECT_EQ(ValueOf(paths[kFiles - 1]), "lp" + std::to_string(kFiles - 1));
  EXPECT_EQ(ReadCacheCountersForTests().hits, before.hits + 1);
  EXPECT_EQ(ValueOf(paths[0]), "lp0");
  EXPECT_EQ(ReadCacheCountersForTests().fills, before.fills + 1);
}

TEST(ReadCacheTest, LeavesAFileLargerThanItsLimitToTheDisk) {
  TempDirectory dir;
  const std::string path = dir.Path("large.ini");
  std::string text = Profile("lp1");
  const std::string filler = "; " + std::string(1000, 'x') + "\n";
  while (text.size() <= kMostBytesPerCopy) text += filler;
  text += "[Last]\nName=end\n";
  WriteBytes(path, text);
  ReadCacheClockAhead ahead;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ValueOf(path), "lp1");
    EXPECT_EQ(ValueOf(path, "Last"), "end");
  }
  const ReadCacheCounters counters = ReadCacheCountersForTests();
  EXPECT_EQ(counters.fills, 0u);
  EXPECT_EQ(counters.hits, 0u);
  EXPECT_EQ(counters.copies, 0u);
}

// ---- The host's switch --------------------------------------------------

void SetSwitch(const char* value) {
#ifdef _WIN32
  ::SetEnvironmentVariableA(kSwitch, value);
#else
  if (value != nullptr) {
    setenv(kSwitch, value, 1);
  } else {
    unsetenv(kSwitch);
  }
#endif
}

TEST(ReadCacheTest, HostTurnsTheCacheOffAndOn) {
  TempDirectory dir;
  const std::string path = dir.Path("switched.ini");
  WriteBytes(path, Profile("lp1"));
  ReadCacheClockAhead ahead;
  EXPECT_EQ(ValueOf(path), "lp1");
  EXPECT_EQ(ReadCacheCountersForTests().copies, 1u);
  SetSwitch("0");
  const ReadCacheCounters off = ReadCacheCountersForTests();
  const std::string other = dir.Path("other.ini");
  WriteBytes(other, Profile("lp2"));
  for (const std::string& file : {path, other, path}) EXPECT_EQ(ValueOf(file), file == path ? "lp1" : "lp2");
  const ReadCacheCounters whileOff = ReadCacheCountersForTests();
  EXPECT_EQ(whileOff.hits, off.hits);    // the copy is not used
  EXPECT_EQ(whileOff.fills, off.fills);  // and none is taken
  SetSwitch("1");
  EXPECT_EQ(ValueOf(path), "lp1");
  EXPECT_EQ(ReadCacheCountersForTests().hits, off.hits + 1);
  SetSwitch(nullptr);
}

// ---- Threads ------------------------------------------------------------

// Readers of more files than the cache holds, while a writer keeps
// rewriting one of them: copies are replaced and evicted under the readers,
// and every answer is one the file held.
TEST(ReadCacheTest, ThreadsReadWhileCopiesAreReplacedAndEvicted) {
  TempDirectory dir;
  constexpr size_t kFiles = kMostCachedFiles + 2;
  constexpr int kReaders = 6;
  constexpr int kWrites = 40;
  std::vector<std::string> paths;
  for (size_t i = 0; i < kFiles; ++i) {
    paths.push_back(dir.Path("shared" + std::to_string(i) + ".ini"));
    WriteBytes(paths.back(), Profile("lp" + std::to_string(i)));
  }
  ReadCacheClockAhead ahead;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      for (size_t n = static_cast<size_t>(r); !done; ++n) {
        const size_t i = n % kFiles;
        const std::string value = ValueOf(paths[i]);
        const bool expected =
            i == 0 ? value.compare(0, 1, "w") == 0 || value == "lp0" : value == "lp" + std::to_string(i);
        if (!expected) ++wrong;
      }
    });
  }
  for (int w = 0; w < kWrites; ++w) {
    ASSERT_EQ(IniWriteString("Printer", "Name", ("w" + std::to_string(w)).c_str(), paths[0].c_str()), 1);
    EXPECT_EQ(ValueOf(paths[0]), "w" + std::to_string(w));
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(ReadCacheCountersForTests().hits, 0u);
}

// ---- A second process ---------------------------------------------------

// The writing process: a helper program that makes one library write of
// the key Name of the section Printer and exits with 0 when it succeeded.
int RunChildWrite(const std::string& path, const std::string& value) {
#ifdef _WIN32
  char program[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string helper = program;
  helper = helper.substr(0, helper.find_last_of('\\') + 1) + "profile_write_helper.exe";
  std::string command = "\"" + helper + "\" \"" + path + "\" " + value;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(helper.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return -1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
#else
  std::string helper = VANTOR_WRITE_HELPER;
  std::string file = path;
  std::string text = value;
  char* arguments[] = {&helper[0], &file[0], &text[0], nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, helper.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(ReadCacheTest, ReadSeesAnotherProcessesWriteAtOnce) {
  TempDirectory dir;
  const std::string path = dir.Path("two-processes.ini");
  WriteBytes(path, Profile("lp0"));
  ReadCacheClockAhead ahead;
  for (int round = 1; round <= 4; ++round) {
    const std::string previous = "lp" + std::to_string(round - 1);
    EXPECT_EQ(ValueOf(path), previous);
    EXPECT_EQ(ValueOf(path), previous);  // from the copy
    WaitForLaterChangeTime(path);
    const ReadCacheCounters before = ReadCacheCountersForTests();
    ASSERT_EQ(RunChildWrite(path, "lp" + std::to_string(round)), 0);
    EXPECT_EQ(ValueOf(path), "lp" + std::to_string(round));
    EXPECT_EQ(ReadCacheCountersForTests().hits, before.hits);
  }
  EXPECT_GE(ReadCacheCountersForTests().hits, 4u);
}

}  // namespace
}  // namespace vantor
