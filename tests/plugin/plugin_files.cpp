#include "tests/plugin/plugin_files.h"

#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

namespace plugin_test {

namespace {

// Without a backslash rfind gives npos, and the whole path comes back.
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// A null module stands for the running program. A path that does not fit is cut and reported with
// length MAX_PATH, hence the upper bound.
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, static_cast<DWORD>(MAX_PATH));
  return std::string(path, length);
}

// The fixture DLLs are built into a folder of their own beside the tests.
std::string FixtureSource(Fixture fixture) {
  const std::string folder = DirectoryOf(ModulePath(nullptr)) + "\\plugin_fixtures\\";
  switch (fixture) {
    case Fixture::kTwoExports:
      return folder + "plugin_fixture_two.dll";
    case Fixture::kOneExport:
      return folder + "plugin_fixture_one.dll";
  }
  return std::string();
}

}  // namespace

std::string LibraryDirectory() { return DirectoryOf(ModulePath(::GetModuleHandleA("Vantor.dll"))); }

// GetModuleHandleA adds no reference, so asking does not keep the module loaded.
bool IsLoaded(const std::string& path) { return ::GetModuleHandleA(path.c_str()) != nullptr; }

PlugInFindData RecordFor(const std::string& path) {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  EXPECT_LT(path.size(), sizeof search.filePath) << path;
  // The copy stops one byte short of the buffer, where the zero from memset remains as terminator.
  std::strncpy(search.filePath, path.c_str(), sizeof search.filePath - 1);
  return search;
}

// Needs a running test: outside one, current_test_info gives null.
std::string UniqueStem() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "_" + test->name() + "_" +
         std::to_string(::GetCurrentProcessId());
}

PlugInFiles::PlugInFiles(Place place) {
  if (place == Place::kLibraryDirectory) {
    directory_ = LibraryDirectory();
    return;
  }
  temporary_ = std::make_unique<vantor::support::TempDirectory>("vantor-plugins");
  directory_ = temporary_->Path();
}

PlugInFiles::~PlugInFiles() {
  for (const std::string& file : files_) {
    EXPECT_TRUE(::DeleteFileA(file.c_str())) << file << " stays, error " << ::GetLastError();
  }
}

std::string PlugInFiles::Copy(Fixture fixture, const std::string& fileName) {
  return CopyFrom(FixtureSource(fixture), fileName);
}

std::string PlugInFiles::CopyFrom(const std::string& source, const std::string& fileName) {
  const std::string path = directory_ + "\\" + fileName;
  EXPECT_TRUE(::CopyFileA(source.c_str(), path.c_str(), TRUE))
      << source << " to " << path << ", error " << ::GetLastError();
  files_.push_back(path);
  return path;
}

std::string PlugInFiles::WriteText(const std::string& fileName, const std::string& text) {
  const std::string path = directory_ + "\\" + fileName;
  HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path << ", error " << ::GetLastError();
  if (file == INVALID_HANDLE_VALUE) return path;
  // Recorded only once CREATE_NEW has succeeded, so a file that was there before is not deleted by
  // the destructor.
  files_.push_back(path);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  ::CloseHandle(file);
  return path;
}

}  // namespace plugin_test
