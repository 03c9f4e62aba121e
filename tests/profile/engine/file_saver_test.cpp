#include "profile/engine/file_saver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "profile/engine/ini_engine.h"
#include "tests/profile/engine/engine_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::ReadBytes;
using test::WriteBytes;

const char kOriginal[] = "[s]\nk=old\n";

// A file name so long that no temporary name made from it fits: as long as
// the file system takes, or on Windows as long as keeps the whole path
// within what the narrow calls take (a longer path is refused).
std::string LongestFileName(const TempDirectory& dir) {
#ifdef _WIN32
  const size_t length = MAX_PATH - 1 - dir.Path("x").size() + 1;
#else
  (void)dir;
  const size_t length = 255;
#endif
  return std::string(length - 4, 'n') + ".ini";
}

// Every temporary name taken by a directory: the save cannot start, the
// original stays and nothing is left behind.
TEST(FileSaverTest, NoTemporaryFileLeavesTheOriginal) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    ASSERT_TRUE(std::filesystem::create_directory(TemporaryPathFor(path.c_str(), attempt)));
  }
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), OnDisk(kOriginal));
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    EXPECT_TRUE(std::filesystem::remove(TemporaryPathFor(path.c_str(), attempt)));
  }
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}

// A name taken by an earlier leftover is passed over.
TEST(FileSaverTest, PassesOverTakenTemporaryNames) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  const std::string leftover = TemporaryPathFor(path.c_str(), 0);
  WriteBytes(leftover, "leftover");
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  EXPECT_EQ(ReadBytes(leftover), "leftover");
}

TEST(FileSaverTest, ReadOnlyTargetIsLeftAsItWas) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
#else
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
#endif
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), OnDisk(kOriginal));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
#ifdef _WIN32
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST(FileSaverTest, SavedFileKeepsTheOriginalsAttributes) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
#endif
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
}

// A reader in another thread sees the old file or the new one, never a
// part of either.
TEST(FileSaverTest, ReadersNeverSeeAPartlyWrittenFile) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  const std::string first(200, 'a');
  const std::string second(300, 'b');
  ASSERT_EQ(IniWriteString("s", "k", first.c_str(), path.c_str()), 1);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    char out[512];
    while (!done) {
      IniReadString("s", "k", "", out, sizeof(out), path.c_str());
      if (out != first && out != second) ++torn;
    }
  });
  constexpr int kWrites = 40;
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(IniWriteString("s", "k", (i % 2 == 0 ? second : first).c_str(), path.c_str()), 1) << i;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// Where the directory takes no temporary name (here: too long), the file is
// rewritten in place.
TEST(FileSaverTest, RewritesInPlaceWhereNoTemporaryNameFits) {
  TempDirectory dir;
  const std::string path = dir.Path(LongestFileName(dir));
  WriteBytes(path, OnDisk(kOriginal));
  ASSERT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  EXPECT_EQ(test::ListDirectory(dir), LongestFileName(dir) + ";");
}

#ifdef _WIN32
// Wine refuses to replace a file while any handle holds it open; the save
// waits a little for the handle to go.
TEST(FileSaverTest, WaitsBrieflyForAnOpenHandle) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  HANDLE reader =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread closer([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(reader);
  });
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 1);
  closer.join();
  EXPECT_EQ(ReadBytes(path), OnDisk("[s]\nk=new\n"));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}

TEST(FileSaverTest, TargetHeldOpenFailsAndStaysIntact) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, OnDisk(kOriginal));
  // Shared for reading and writing, but not for deleting: no replacement.
  HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 0);
  CloseHandle(holder);
  EXPECT_EQ(ReadBytes(path), OnDisk(kOriginal));
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
  // Locked outright, the file cannot even be loaded.
  HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_EQ(IniWriteString("s", "k", "new", path.c_str()), 0);
  CloseHandle(lock);
  EXPECT_EQ(ReadBytes(path), OnDisk(kOriginal));
}
#else
// Writes beyond a file size limit fail part-way, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

constexpr rlim_t kSmallDisk = 64;

TEST(FileSaverTest, WriteFailingPartWayLeavesTheOriginal) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  WriteBytes(path, kOriginal);
  const std::string value(2 * kSmallDisk, 'v');
  {
    FileSizeLimit limit(kSmallDisk);
    EXPECT_EQ(IniWriteString("s", "k", value.c_str(), path.c_str()), 0);
  }
  EXPECT_EQ(ReadBytes(path), kOriginal);
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;");
}

// Where the temporary name does not fit, the in-place rewrite reports a
// failing write.
TEST(FileSaverTest, InPlaceRewriteReportsAFailingWrite) {
  TempDirectory dir;
  const std::string path = dir.Path(LongestFileName(dir));
  WriteBytes(path, kOriginal);
  const std::string value(2 * kSmallDisk, 'v');
  FileSizeLimit limit(kSmallDisk);
  EXPECT_EQ(IniWriteString("s", "k", value.c_str(), path.c_str()), 0);
}

// A file with a second hard link takes the text in place; a write that fails
// part-way leaves it byte for byte, with both names.
TEST(FileSaverTest, HardLinkedFileFailingPartWayStaysWhole) {
  TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  const std::string other = dir.Path("q.ini");
  WriteBytes(path, kOriginal);
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const std::string value(2 * kSmallDisk, 'v');
  {
    FileSizeLimit limit(kSmallDisk);
    EXPECT_EQ(IniWriteString("s", "k", value.c_str(), path.c_str()), 0);
  }
  EXPECT_EQ(ReadBytes(path), kOriginal);
  EXPECT_EQ(ReadBytes(other), kOriginal);
  EXPECT_EQ(test::ListDirectory(dir), "p.ini;q.ini;");
}

// What the replace keeps of the file: a symbolic link stays one and its
// target takes the text; every hard link sees it; the owner and permission
// bits stay (a file that a new one would not match is rewritten in place).
TEST(FileSaverTest, ReplaceKeepsLinksNamesAndModes) {
  struct Case {
    const char* what;
    const char* written;
    const char* other;  // another name of the same file
    mode_t mode;
  };
  const Case cases[] = {
      {"symbolic link", "link.ini", "target.ini", 0644},
      {"second hard link", "first.ini", "second.ini", 0644},
      {"private file", "p.ini", "p.ini", 0600},
      {"set-group-id bit", "g.ini", "g.ini", 02640},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string written = dir.Path(c.written);
    const std::string other = dir.Path(c.other);
    WriteBytes(other, kOriginal);
    ASSERT_EQ(chmod(other.c_str(), c.mode), 0) << c.what;
    if (std::string(c.what) == "symbolic link") {
      ASSERT_EQ(symlink(c.other, written.c_str()), 0);
    } else if (written != other) {
      ASSERT_EQ(link(other.c_str(), written.c_str()), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(other.c_str(), &before), 0);
    ASSERT_EQ(IniWriteString("s", "k", "new", written.c_str()), 1) << c.what;
    EXPECT_EQ(ReadBytes(other), "[s]\nk=new\n") << c.what;
    struct stat after, link;
    ASSERT_EQ(stat(other.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode) << c.what;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
    EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
    ASSERT_EQ(lstat(written.c_str(), &link), 0);
    EXPECT_EQ(S_ISLNK(link.st_mode), std::string(c.what) == "symbolic link") << c.what;
    if (written != other && !S_ISLNK(link.st_mode)) {
      EXPECT_EQ(link.st_ino, after.st_ino) << c.what << ": the names split";
    }
  }
}
#endif

}  // namespace
}  // namespace vantor
