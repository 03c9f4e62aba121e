// Copies of the fixture plug-ins for one test, under the file names the test
// chooses, in a temporary directory of the test's own or beside Vantor.dll.
// Every copy (and the temporary directory) is removed when the test ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/temp_directory.h"

namespace plugin_test {

enum class Fixture { kTwoExports, kOneExport };
enum class Place { kTemporaryDirectory, kLibraryDirectory };

// The directory of Vantor.dll as the library itself reports it.
std::string LibraryDirectory();

// Whether the module of that file is loaded in this process.
bool IsLoaded(const std::string& path);

// A zeroed search record whose filePath names `path`, as a search leaves it.
PlugInFindData RecordFor(const std::string& path);

// Loads the file through VantorLoadPlugIn and gives the handle the table
// handed out (0 when none was). Inline, because some programs build the load
// export in and others import it from the DLL.
inline uint32_t Load(const std::string& path) {
  PlugInFindData search = RecordFor(path);
  EXPECT_EQ(VantorLoadPlugIn(&search, 0, nullptr, nullptr), VANTOR_OK) << path;
  return search.handle;
}

// A stem unique to the running test and process, for file and directory
// names: tests that run in parallel processes share the library directory.
std::string UniqueStem();

class PlugInFiles {
 public:
  explicit PlugInFiles(Place place);
  ~PlugInFiles();
  PlugInFiles(const PlugInFiles&) = delete;
  PlugInFiles& operator=(const PlugInFiles&) = delete;

  const std::string& Directory() const { return directory_; }
  // Copies the fixture to Directory()\fileName and gives that path.
  std::string Copy(Fixture fixture, const std::string& fileName);
  // Copies any file to Directory()\fileName and gives that path.
  std::string CopyFrom(const std::string& source, const std::string& fileName);
  // Writes a file that is no module and gives its path.
  std::string WriteText(const std::string& fileName, const std::string& text);

 private:
  std::unique_ptr<vantor::support::TempDirectory> temporary_;  // for kTemporaryDirectory
  std::string directory_;
  std::vector<std::string> files_;
};

}  // namespace plugin_test
