// Profile files that resist: locked, a directory in place of the file, and
// names, values and lines beyond the engine's limits, all through the
// exports. A refused write leaves the file byte for byte.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "core/scoped_handle.h"
#include "exports/vantor.h"
#include "support/temp_directory.h"
#include "tests/faults/profile_files.h"
#include "tests/profile/support/module_copy.h"
#include "tests/profile/support/scrambled_profile.h"

namespace {

using fault_test::ListDirectory;
using fault_test::ReadBytes;
using fault_test::WriteBytes;
using vantor::support::TempDirectory;

const std::string kOriginal = "; kept\r\n[Main]\r\nKey=old\r\nNumber=7\r\n";
constexpr size_t kOut = 64;
constexpr int32_t kDefaultNumber = -3;

struct Reads {
  int32_t stringCount;
  std::string text;
  int32_t number;
};

Reads ReadBoth(const std::string& path) {
  char out[kOut];
  memset(out, 'x', sizeof out);
  Reads reads;
  reads.stringCount = VantorGetPrivateProfileString("Main", "Key", "dflt", out, sizeof out, path.c_str());
  reads.text = out;
  reads.number = VantorGetPrivateProfileInt("Main", "Number", kDefaultNumber, path.c_str());
  return reads;
}

// Locked outright by another handle: reads fall back to the defaults, writes
// fail, and once the lock is gone the file is as it was and reads again.
TEST(ProfileFileFaults, LockedFileReadsDefaultsAndRefusesWrites) {
  TempDirectory directory;
  const std::string path = directory.Path("locked.ini");
  ASSERT_TRUE(WriteBytes(path, kOriginal));
  HANDLE lock =
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);

  const Reads locked = ReadBoth(path);
  EXPECT_EQ(locked.text, "dflt");
  EXPECT_EQ(locked.stringCount, 0) << "an existing file that cannot be read gives 0";
  EXPECT_EQ(locked.number, kDefaultNumber);
  EXPECT_EQ(VantorWritePrivateProfileString("Main", "Key", "new", path.c_str()), 0);
  EXPECT_EQ(VantorWritePrivateProfileInt("Main", "Number", 9, path.c_str()), 0);
  EXPECT_EQ(VantorWritePrivateProfileString("Main", "Key", nullptr, path.c_str()), 0);
  ::CloseHandle(lock);

  EXPECT_EQ(ReadBytes(path), kOriginal);
  EXPECT_EQ(ListDirectory(directory.Path()), "locked.ini;") << "a temporary file was left behind";
  const Reads after = ReadBoth(path);
  EXPECT_EQ(after.text, "old");
  EXPECT_EQ(after.number, 7);
}

// A read-only file that is also held open: the private writer clears the
// attribute but cannot replace the file; the content stays, and so does the
// attribute, given back after the failed save.
TEST(ProfileFileFaults, ReadOnlyFileHeldOpenKeepsItsContent) {
  TempDirectory directory;
  const std::string path = directory.Path("held.ini");
  ASSERT_TRUE(WriteBytes(path, kOriginal));
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE holder =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(VantorWritePrivateProfileString("Main", "Key", "new", path.c_str()), 0);
  ::CloseHandle(holder);
  EXPECT_EQ(ReadBytes(path), kOriginal);
  EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ListDirectory(directory.Path()), "held.ini;");
  EXPECT_EQ(ReadBoth(path).text, "old");
}

// A path that names a directory: no file there, so reads give the defaults
// (a string read the default's length) and writes fail without touching it.
TEST(ProfileFileFaults, PathNamingADirectoryIsNoFile) {
  TempDirectory directory;
  const std::string path = directory.Path("folder.ini");
  ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
  const DWORD before = ::GetFileAttributesA(path.c_str());

  const Reads reads = ReadBoth(path);
  EXPECT_EQ(reads.text, "dflt");
  EXPECT_EQ(reads.stringCount, 4);
  EXPECT_EQ(reads.number, kDefaultNumber);
  char list[kOut];
  EXPECT_EQ(VantorGetPrivateProfileString(nullptr, nullptr, "dflt", list, sizeof list, path.c_str()), 4);
  EXPECT_EQ(VantorWritePrivateProfileString("Main", "Key", "new", path.c_str()), 0);
  EXPECT_EQ(VantorWritePrivateProfileInt("Main", "Number", 1, path.c_str()), 0);
  const char block[4] = {1, 2, 3, 4};
  EXPECT_EQ(VantorWritePrivateProfileStruct("Main", "Block", block, sizeof block, path.c_str()), 0);
  char back[4] = {};
  EXPECT_EQ(VantorGetPrivateProfileStruct("Main", "Block", back, sizeof back, path.c_str()), 0);

  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(attributes, before);
  EXPECT_EQ(ListDirectory(path), "") << "something was written into the directory";
  EXPECT_EQ(ListDirectory(directory.Path()), "folder.ini;");
}

// Names and values past the engine's 4095 characters, and lines past its
// 8191: refused writes leave the file, reads find nothing by an over-long
// name, and an over-long line neither hides what follows nor is cut.
TEST(ProfileFileFaults, OverLongNamesValuesAndLines) {
  TempDirectory directory;
  const std::string path = directory.Path("long.ini");
  const std::string longLine = "; " + std::string(20000, 'c') + "\r\n";
  const std::string original = "[Main]\r\n" + longLine + "Key=old\r\n";
  ASSERT_TRUE(WriteBytes(path, original));
  const std::string tooLong(5000, 'n');
  struct Case {
    const char* what;
    std::string section, key, value;
  };
  const Case cases[] = {
      {"section", tooLong, "Key", "v"},
      {"key", "Main", tooLong, "v"},
      {"value", "Main", "Key", tooLong},
      {"key and value past one line", "Main", std::string(4000, 'k'),
       std::string(4095, 'v') + std::string(100, 'w')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        VantorWritePrivateProfileString(c.section.c_str(), c.key.c_str(), c.value.c_str(), path.c_str()), 0)
        << c.what;
    EXPECT_EQ(ReadBytes(path), original) << c.what;
  }
  char out[kOut];
  EXPECT_EQ(VantorGetPrivateProfileString(tooLong.c_str(), "Key", "dflt", out, sizeof out, path.c_str()), 0);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(VantorGetPrivateProfileString("Main", tooLong.c_str(), "dflt", out, sizeof out, path.c_str()), 0);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(VantorGetPrivateProfileString("Main", "Key", "dflt", out, sizeof out, path.c_str()), 3);
  EXPECT_STREQ(out, "old");

  // A write beside the long line keeps it whole.
  ASSERT_EQ(VantorWritePrivateProfileString("Main", "Key", "new", path.c_str()), 1);
  EXPECT_EQ(ReadBytes(path), "[Main]\r\n" + longLine + "Key=new\r\n");
  // A value as long as the engine takes reads back cut only to the buffer.
  const std::string longest(4095, 'v');
  ASSERT_EQ(VantorWritePrivateProfileString("Main", "Key", longest.c_str(), path.c_str()), 1);
  std::string big(5000, 'x');
  EXPECT_EQ(VantorGetPrivateProfileString("Main", "Key", "", &big[0], static_cast<uint32_t>(big.size()),
                                          path.c_str()),
            4095);
  EXPECT_EQ(std::string(big.c_str()), longest);
}

// The registry's "Path" filled to the 260 bytes the search reads, with no
// terminator, as a string, an expandable string and raw bytes: neither
// search may read or write past its buffers, and both fall back to the
// library's directory. The registry is shared with the location tests, so
// the key is held under their mutex.
TEST(ProfileFileFaults, RegisteredPathOf260BytesWithoutTerminator) {
  vantor::ScopedHandle mutex(::CreateMutexA(nullptr, FALSE, "vantor-profile-test-registry"));
  ASSERT_EQ(::WaitForSingleObject(mutex.Get(), INFINITE), WAIT_OBJECT_0);
  constexpr char kSetupKey[] = "SOFTWARE\\halden\\qrv\\SETUP";
  const std::string value(MAX_PATH, 'r');
  const std::string fileName = "vantor-fault-" + std::to_string(::GetCurrentProcessId()) + ".ini";
  const std::string besideLibrary = vantor::fixture::LibraryDirectory() + fileName;
  for (DWORD type : {DWORD{REG_SZ}, DWORD{REG_EXPAND_SZ}, DWORD{REG_BINARY}}) {
    vantor::ScopedRegKey key;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSetupKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                key.Receive(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key.Get(), "Path", 0, type, reinterpret_cast<const BYTE*>(value.data()),
                               static_cast<DWORD>(value.size())),
              ERROR_SUCCESS);

    char pathOut[2 * MAX_PATH];
    memset(pathOut, 'X', sizeof pathOut);
    EXPECT_EQ(VantorPrivateIntializeProfile(fileName.c_str(), pathOut, MAX_PATH), 1) << type;
    EXPECT_EQ(std::string(pathOut), besideLibrary) << type;
    for (size_t i = MAX_PATH; i < sizeof pathOut; ++i)
      ASSERT_EQ(pathOut[i], 'X') << "type " << type << " byte " << i;

    // The library's own profile: no usable registered directory, so reads
    // give the defaults and nothing is found under the long name.
    EXPECT_EQ(VantorInitializeProfile(::GetModuleHandleA("Vantor.dll")), 1) << type;
    EXPECT_EQ(VantorGetProfileInt("Nowhere", "Nothing", kDefaultNumber), kDefaultNumber) << type;
  }
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSetupKey);
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\halden\\qrv");
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\halden");
  ::ReleaseMutex(mutex.Get());
}

}  // namespace
