// Files for the profile engine tests: a private temporary directory per
// test, fixture copies, and the bytes on disk.
#pragma once

#include <filesystem>
#include <string>

namespace vantor::test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of `name` inside the directory, as the engine takes it.
  std::string Path(const std::string& name) const;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

std::string FixturePath(const std::string& name);
// Copies a fixture into `dir`; the copy's path.
std::string CopyFixture(const TempDir& dir, const std::string& name);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// What a text written with line feeds looks like on disk (CR LF on Windows).
std::string OnDisk(const std::string& text);
// The names of the directory's entries, sorted.
std::string ListDirectory(const TempDir& dir);

}  // namespace vantor::test
