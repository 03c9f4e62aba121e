// Writes through symbolic links, hard links and files of narrow permission
// bits, which run_with_linked_files.sh sets up from the Unix side (and checks
// there afterwards): each write gives 1, the file the name stands for takes
// the change, every other name of it sees it, and its access rights stay.
// Not discovered like the other tests: it needs its files made first.
#include <windows.h>

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/faults/profile_files.h"

namespace {

using fault_test::ReadBytes;
using fault_test::WriteBytes;

const std::string kPrinterFile = "[Printer]\r\nName=Laser\r\nCopies=2\r\n[Network]\r\nPort=9100\r\n";
constexpr size_t kOut = 64;

std::string LinkedFile(const std::string& name) {
  const char* directory = getenv("VANTOR_LINKED_DIR");
  return directory == nullptr ? std::string() : std::string(directory) + "\\" + name;
}

std::string ReadValue(const std::string& path, const char* section, const char* key) {
  char out[kOut];
  VantorGetPrivateProfileString(section, key, "(none)", out, sizeof out, path.c_str());
  return out;
}

// The owner, group and access list, as the system reports them.
std::string SecurityOf(const std::string& path) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  ::GetFileSecurityA(path.c_str(), kParts, nullptr, 0, &needed);
  std::string descriptor(needed, '\0');
  if (needed == 0 || !::GetFileSecurityA(path.c_str(), kParts, &descriptor[0], needed, &needed))
    return "(none)";
  descriptor.resize(::GetSecurityDescriptorLength(&descriptor[0]));
  return descriptor;
}

// The path the system ends at when it opens `path`, links followed.
std::string FinalPath(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  char resolved[4 * MAX_PATH] = {};
  ::GetFinalPathNameByHandleA(file, resolved, sizeof resolved, FILE_NAME_NORMALIZED);
  ::CloseHandle(file);
  return resolved;
}

TEST(LinkedProfileFiles, WritesKeepLinksNamesAndRights) {
  ASSERT_NE(getenv("VANTOR_LINKED_DIR"), nullptr) << "run through run_with_linked_files.sh";
  struct Case {
    const char* what;
    const char* written;   // the name the write goes through
    const char* sameFile;  // another name of the same file
  };
  const Case cases[] = {
      {"symbolic link to a file", "link.ini", "target.ini"},
      {"file in a linked directory", "linked-dir\\inside.ini", "real\\inside.ini"},
      {"file with a second hard link", "first.ini", "second.ini"},
      {"file of mode 0600", "private.ini", "private.ini"},
      {"file of mode 0640", "group.ini", "group.ini"},
      {"plain file", "plain.ini", "plain.ini"},
  };
  for (const Case& c : cases) {
    const std::string written = LinkedFile(c.written);
    const std::string other = LinkedFile(c.sameFile);
    // Filled in place, so the file stays what the script made it.
    ASSERT_TRUE(WriteBytes(written, kPrinterFile)) << c.what;
    const std::string finalBefore = FinalPath(written);
    const std::string securityBefore = SecurityOf(other);

    ASSERT_EQ(VantorWritePrivateProfileString("Printer", "Copies", "3", written.c_str()), 1) << c.what;
    ASSERT_EQ(VantorWritePrivateProfileString("Network", "Queue", "raw", written.c_str()), 1) << c.what;
    EXPECT_EQ(ReadBytes(other),
              "[Printer]\r\nName=Laser\r\nCopies=3\r\n[Network]\r\nPort=9100\r\nQueue=raw\r\n")
        << c.what;
    EXPECT_EQ(ReadValue(written, "Printer", "Copies"), "3") << c.what;
    EXPECT_EQ(ReadValue(other, "Printer", "Name"), "Laser") << c.what;
    EXPECT_EQ(FinalPath(written), finalBefore) << c.what << ": the name no longer leads to the same file";
    EXPECT_EQ(SecurityOf(other), securityBefore) << c.what << ": the access rights changed";
  }
}

}  // namespace
