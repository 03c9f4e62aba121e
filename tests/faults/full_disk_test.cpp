// A profile write that fails part-way, as on a full disk: the directory named
// by VANTOR_FULL_DISK_DIR takes no file larger than VANTOR_FULL_DISK_BYTES
// (run_on_full_disk.sh provides it: a small tmpfs, or a file-size limit).
// The write must return 0 and leave the old file byte for byte.
#include <windows.h>

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/faults/profile_files.h"

namespace {

using fault_test::ListDirectory;
using fault_test::ReadBytes;
using fault_test::WriteBytes;

constexpr size_t kLineValue = 1000;
constexpr size_t kRoomLeft = 3 * 1024;  // the old file stays this far below the limit
constexpr size_t kGrowth = 4095;        // one write adds a value of the engine's longest

struct FullDisk {
  std::string directory;
  size_t bytes = 0;
};

FullDisk FromEnvironment() {
  FullDisk disk;
  const char* directory = getenv("VANTOR_FULL_DISK_DIR");
  const char* bytes = getenv("VANTOR_FULL_DISK_BYTES");
  if (directory != nullptr) disk.directory = directory;
  if (bytes != nullptr) disk.bytes = strtoul(bytes, nullptr, 10);
  return disk;
}

// A plain profile of about `size` bytes: one section of numbered key lines.
std::string ProfileOfSize(size_t size) {
  std::string text = "[Big]\r\n";
  for (int i = 0; text.size() + kLineValue + 16 < size; ++i) {
    text += "k" + std::to_string(i) + "=" + std::string(kLineValue, 'v') + "\r\n";
  }
  return text;
}

bool FillDisk(const std::string& path);

TEST(FullDiskFaults, WriteFailingPartWayKeepsTheOldFileAndReturnsZero) {
  const FullDisk disk = FromEnvironment();
  ASSERT_FALSE(disk.directory.empty()) << "run through run_on_full_disk.sh";
  ASSERT_GT(disk.bytes, kRoomLeft + kGrowth);
  const std::string path = disk.directory + "\\profile.ini";
  const std::string old = ProfileOfSize(disk.bytes - kRoomLeft);
  ASSERT_TRUE(WriteBytes(path, old)) << "the old file itself must fit";
  // The save rewrites the file in place, which needs room only for what it
  // adds (its journal may lie elsewhere): what room is left is taken.
  const std::string filler = disk.directory + "\\filler.bin";
  ASSERT_TRUE(FillDisk(filler));

  const std::string grown(kGrowth, 'g');
  EXPECT_EQ(VantorWritePrivateProfileString("Big", "grown", grown.c_str(), path.c_str()), 0);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(ReadBytes(path), old) << "the old file was damaged";
  EXPECT_EQ(ListDirectory(disk.directory), "filler.bin;profile.ini;") << "a temporary file was left behind";
  ASSERT_TRUE(::DeleteFileA(filler.c_str()));
  char out[16];
  EXPECT_EQ(VantorGetPrivateProfileString("Big", "grown", "none", out, sizeof out, path.c_str()), 0);
  EXPECT_STREQ(out, "none");

  // With room made, the same disk takes a write: the failure was the disk's.
  ASSERT_TRUE(::DeleteFileA(path.c_str()));
  EXPECT_EQ(VantorWritePrivateProfileString("Big", "grown", grown.c_str(), path.c_str()), 1);
  EXPECT_EQ(VantorGetPrivateProfileString("Big", "grown", "", out, sizeof out, path.c_str()), 15);
  EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

// Fills what is left of the disk (or the file-size limit) with a file of
// its own; false when nothing at all could be written.
bool FillDisk(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string chunk(kLineValue, 'f');
  DWORD written = 0;
  size_t total = 0;
  while (::WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
         written > 0) {
    total += written;
  }
  // The last bytes, one at a time, up to the very end of the room.
  while (::WriteFile(file, chunk.data(), 1, &written, nullptr) && written == 1) ++total;
  ::CloseHandle(file);
  return total > 0;
}

// A file with a second hard link takes the text in place: a write that fails
// part-way leaves it byte for byte under both names.
TEST(FullDiskFaults, HardLinkedFileFailingPartWayStaysWhole) {
  const FullDisk disk = FromEnvironment();
  ASSERT_FALSE(disk.directory.empty()) << "run through run_on_full_disk.sh";
  const std::string path = disk.directory + "\\linked.ini";
  const std::string other = disk.directory + "\\other.ini";
  const std::string filler = disk.directory + "\\filler.bin";
  const std::string old = ProfileOfSize(disk.bytes - kRoomLeft);
  ASSERT_TRUE(WriteBytes(path, old));
  ASSERT_TRUE(::CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
  ASSERT_TRUE(FillDisk(filler));

  const std::string grown(kGrowth, 'g');
  EXPECT_EQ(VantorWritePrivateProfileString("Big", "grown", grown.c_str(), path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), old) << "the old file was damaged";
  EXPECT_EQ(ReadBytes(other), old) << "the other name was damaged";
  EXPECT_EQ(ListDirectory(disk.directory), "filler.bin;linked.ini;other.ini;");
  EXPECT_TRUE(::DeleteFileA(filler.c_str()));
  EXPECT_TRUE(::DeleteFileA(other.c_str()));
  EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

}  // namespace
