// Where the library's profile and callers' files are found: the module's
// directory first, then the directory registered under HKEY_LOCAL_MACHINE,
// with every path bounded. Each case runs in a process of its own (the
// profile path is process-wide).
#include <windows.h>

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "core/scoped_handle.h"
#include "exports/vantor.h"
#include "support/temp_directory.h"
#include "tests/profile/support/module_copy.h"
#include "tests/profile/support/scrambled_profile.h"

namespace vantor {
namespace {

using fixture::LibraryDirectory;
using fixture::ModuleCopy;
using fixture::ReadTextFile;
using fixture::WriteTextFile;
using support::TempDirectory;

constexpr char kSetupKey[] = "SOFTWARE\\halden\\qrv\\SETUP";
const char* const kKeyChain[] = {"SOFTWARE\\halden\\qrv\\SETUP", "SOFTWARE\\halden\\qrv", "SOFTWARE\\halden"};

// The registered directory, owned by one test process at a time (the test
// processes share one registry): absent unless set, removed at the end.
class RegisteredDirectory {
 public:
  RegisteredDirectory() : mutex_(::CreateMutexA(nullptr, FALSE, "vantor-profile-test-registry")) {
    ::WaitForSingleObject(mutex_.Get(), INFINITE);
    Remove();
  }
  ~RegisteredDirectory() {
    Remove();
    ::ReleaseMutex(mutex_.Get());
  }
  RegisteredDirectory(const RegisteredDirectory&) = delete;
  RegisteredDirectory& operator=(const RegisteredDirectory&) = delete;

  void Set(const std::string& directory) { SetRaw(directory.c_str(), directory.size() + 1, REG_SZ); }
  // The value's type is not examined, and it need not be terminated.
  void SetRaw(const void* bytes, size_t count, DWORD type) {
    ScopedRegKey key;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSetupKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                key.Receive(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key.Get(), "Path", 0, type, static_cast<const BYTE*>(bytes),
                               static_cast<DWORD>(count)),
              ERROR_SUCCESS);
  }

 private:
  static void Remove() {
    for (const char* key : kKeyChain) ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);  // fails once not empty
  }
  ScopedHandle mutex_;
};

// A profile that says where it lies.
std::string ProfileText(int32_t where) { return "[Where]\nIs=" + std::to_string(where) + "\n"; }
int32_t WhereIsTheProfile() { return VantorGetProfileInt("Where", "Is", -1); }

constexpr int32_t kInModuleDirectory = 1;
constexpr int32_t kInRegisteredDirectory = 2;

class ProfileLocation : public ::testing::Test {
 protected:
  std::string ModuleProfile() const { return moduleDirectory_.Path("zebqrv.dat"); }
  std::string RegisteredProfile() const { return registeredDirectory_.Path("zebqrv.dat"); }
  void FillBoth() {
    ASSERT_TRUE(WriteTextFile(ModuleProfile(), ProfileText(kInModuleDirectory)));
    ASSERT_TRUE(WriteTextFile(RegisteredProfile(), ProfileText(kInRegisteredDirectory)));
    registry_.Set(registeredDirectory_.Path());
  }

  RegisteredDirectory registry_;
  TempDirectory moduleDirectory_;
  TempDirectory registeredDirectory_;
  ModuleCopy module_{moduleDirectory_.Path()};
};

TEST(ProfileBeforeStartup, ReadsTheBareNameInTheCurrentDirectory) {
  TempDirectory current;
  ASSERT_TRUE(WriteTextFile(current.Path("zebqrv.dat"), ProfileText(7)));
  char previous[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(::SetCurrentDirectoryA(current.Path().c_str()));
  EXPECT_EQ(WhereIsTheProfile(), 7);
  ::SetCurrentDirectoryA(previous);
}

TEST_F(ProfileLocation, ModuleDirectoryWinsOverTheRegisteredOne) {
  FillBoth();
  ASSERT_NE(module_.Handle(), nullptr);
  EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1);
  EXPECT_EQ(WhereIsTheProfile(), kInModuleDirectory);
}

TEST_F(ProfileLocation, RegisteredDirectoryIsSecondAndWritesGoThere) {
  FillBoth();
  ASSERT_TRUE(::DeleteFileA(ModuleProfile().c_str()));
  EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1);
  EXPECT_EQ(WhereIsTheProfile(), kInRegisteredDirectory);
  ASSERT_EQ(VantorWriteProfileString("Where", "Written", "yes"), 1);
  EXPECT_NE(ReadTextFile(RegisteredProfile()).find("Written=yes"), std::string::npos);
}

// The value's bytes are taken as they are stored: without a terminator and
// whatever its type.
TEST_F(ProfileLocation, RegisteredValueWithoutTerminatorIsUsed) {
  FillBoth();
  ASSERT_TRUE(::DeleteFileA(ModuleProfile().c_str()));
  const std::string directory = registeredDirectory_.Path();
  for (DWORD type : {DWORD{REG_SZ}, DWORD{REG_BINARY}}) {
    registry_.SetRaw(directory.data(), directory.size(), type);
    EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1) << type;
    EXPECT_EQ(WhereIsTheProfile(), kInRegisteredDirectory) << type;
  }
}

TEST_F(ProfileLocation, UnreadableFileInTheModuleDirectoryCountsAsAbsent) {
  FillBoth();
  {
    ScopedHandle locked(::CreateFileA(ModuleProfile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked.IsValid());
    EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1);
  }
  EXPECT_EQ(WhereIsTheProfile(), kInRegisteredDirectory);

  ASSERT_TRUE(::DeleteFileA(ModuleProfile().c_str()));
  ASSERT_TRUE(::CreateDirectoryA(ModuleProfile().c_str(), nullptr));
  EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1);
  EXPECT_EQ(WhereIsTheProfile(), kInRegisteredDirectory);
}

// Neither place holds the file: the profile is named beside the module, so
// the first write creates it there.
TEST_F(ProfileLocation, WithoutAFileAnywhereTheFirstWriteCreatesItBesideTheModule) {
  struct Case {
    const char* what;
    bool registered;
  };
  for (const Case& c :
       {Case{"no registered directory", false}, Case{"registered directory without the file", true}}) {
    if (c.registered) registry_.Set(registeredDirectory_.Path());
    EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1) << c.what;
    EXPECT_EQ(WhereIsTheProfile(), -1) << c.what;
    ASSERT_EQ(VantorWriteProfileInt("Where", "Is", 3), 1) << c.what;
    EXPECT_EQ(ReadTextFile(ModuleProfile()), ProfileText(3)) << c.what;
    EXPECT_TRUE(::DeleteFileA(ModuleProfile().c_str())) << c.what;
  }
}

TEST_F(ProfileLocation, EveryCallWorksThePathOutAgain) {
  FillBoth();
  TempDirectory otherDirectory;
  ModuleCopy other(otherDirectory.Path());
  ASSERT_TRUE(WriteTextFile(otherDirectory.Path("zebqrv.dat"), ProfileText(9)));
  VantorInitializeProfile(module_.Handle());
  EXPECT_EQ(WhereIsTheProfile(), kInModuleDirectory);
  VantorInitializeProfile(other.Handle());
  EXPECT_EQ(WhereIsTheProfile(), 9);
}

// The first start-up locates the library's own profile: no file lies beside
// Vantor.dll, so the registered directory's file is the one read.
TEST_F(ProfileLocation, FirstStartupLocatesTheProfile) {
  FillBoth();
  ASSERT_EQ(::GetFileAttributesA((fixture::LibraryDirectory() + "zebqrv.dat").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(WhereIsTheProfile(), -1) << "before start-up the bare name is read";
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(WhereIsTheProfile(), kInRegisteredDirectory);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_EQ(WhereIsTheProfile(), kInRegisteredDirectory) << "shut-down keeps the profile it found";
}

// A registered value that fills the read, or is longer, names no usable
// directory; the search goes on without writing past a buffer.
TEST_F(ProfileLocation, OverlongRegisteredValueIsNotUsed) {
  ASSERT_TRUE(WriteTextFile(RegisteredProfile(), ProfileText(kInRegisteredDirectory)));
  for (size_t length : {size_t{260}, size_t{300}}) {
    const std::string value(length, 'a');
    registry_.SetRaw(value.data(), value.size(), REG_BINARY);  // no terminator
    EXPECT_EQ(VantorInitializeProfile(module_.Handle()), 1) << length;
    EXPECT_EQ(WhereIsTheProfile(), -1) << length;
    ASSERT_EQ(VantorWriteProfileInt("Where", "Is", 4), 1) << length;
    EXPECT_EQ(ReadTextFile(ModuleProfile()), ProfileText(4)) << length;
    ASSERT_TRUE(::DeleteFileA(ModuleProfile().c_str()));
  }
}

// ---- Callers' files -------------------------------------------------------

// A file beside the library, removed again (the name is the process's own).
class LibraryFile {
 public:
  LibraryFile() : name_("vantor-private-" + std::to_string(::GetCurrentProcessId()) + ".ini") {}
  ~LibraryFile() { ::DeleteFileA(Path().c_str()); }
  const std::string& Name() const { return name_; }
  std::string Path() const { return LibraryDirectory() + name_; }

 private:
  std::string name_;
};

class PrivateLocation : public ProfileLocation {
 protected:
  std::string Locate(int32_t size = MAX_PATH) {
    char pathOut[MAX_PATH] = {};
    EXPECT_EQ(VantorPrivateIntializeProfile(file_.Name().c_str(), pathOut, size), 1);
    return pathOut;
  }
  LibraryFile file_;
};

TEST_F(PrivateLocation, FileInNeitherPlaceIsNamedBesideTheLibrary) {
  registry_.Set(registeredDirectory_.Path());
  EXPECT_EQ(Locate(), file_.Path());
}

TEST_F(PrivateLocation, LibraryDirectoryWinsAndTheRegisteredOneIsSecond) {
  registry_.Set(registeredDirectory_.Path());
  const std::string registered = registeredDirectory_.Path(file_.Name());
  ASSERT_TRUE(WriteTextFile(registered, "[S]\n"));
  EXPECT_EQ(Locate(), registered);
  ASSERT_TRUE(WriteTextFile(file_.Path(), "[S]\n"));
  EXPECT_EQ(Locate(), file_.Path());
}

TEST_F(PrivateLocation, RegisteredPathIsTakenOnlyWhenItFits) {
  // A registered directory longer than the library's, and a buffer that holds
  // only the library's path.
  TempDirectory deep;
  const std::string longDirectory = deep.Path(std::string(LibraryDirectory().size(), 'd'));
  ASSERT_TRUE(::CreateDirectoryA(longDirectory.c_str(), nullptr));
  registry_.Set(longDirectory);
  const std::string registered = longDirectory + "\\" + file_.Name();
  ASSERT_TRUE(WriteTextFile(registered, "[S]\n"));
  EXPECT_EQ(Locate(static_cast<int32_t>(file_.Path().size() + 1)), file_.Path());
  EXPECT_EQ(Locate(), registered);
  ::DeleteFileA(registered.c_str());
  ::RemoveDirectoryA(longDirectory.c_str());
}

TEST_F(PrivateLocation, NothingIsWrittenPastASmallZeroOrNegativeBuffer) {
  struct Case {
    int32_t size;
    size_t written;  // bytes that may change
  };
  for (const Case& c : {Case{5, 1}, Case{1, 1}, Case{0, 0}, Case{-1, 0}}) {
    char pathOut[16];
    memset(pathOut, 'X', sizeof pathOut);
    EXPECT_EQ(VantorPrivateIntializeProfile(file_.Name().c_str(), pathOut, c.size), 1) << c.size;
    if (c.written > 0) {
      EXPECT_EQ(pathOut[0], '\0') << "a path that does not fit is not used; size " << c.size;
    }
    for (size_t i = c.written; i < sizeof pathOut; ++i) EXPECT_EQ(pathOut[i], 'X') << "size " << c.size;
  }
}

// The library's directory with nothing appended: a caller may ask where the
// library lies.
TEST_F(PrivateLocation, EmptyFileNameGivesTheLibrarysDirectory) {
  registry_.Set(registeredDirectory_.Path());
  char pathOut[MAX_PATH] = {};
  EXPECT_EQ(VantorPrivateIntializeProfile("", pathOut, sizeof pathOut), 1);
  EXPECT_EQ(std::string(pathOut), LibraryDirectory());
}

TEST_F(PrivateLocation, NullFileNameGivesAnEmptyPath) {
  char pathOut[8] = {'X'};
  EXPECT_EQ(VantorPrivateIntializeProfile(nullptr, pathOut, sizeof pathOut), 1);
  EXPECT_STREQ(pathOut, "");
}

}  // namespace
}  // namespace vantor
