// A module in a directory of the test's choosing, for locating the library's
// profile beside "another module": a copy of Vantor.dll under another name,
// loaded for the object's lifetime.
#pragma once

#include <windows.h>

#include <string>

namespace vantor::fixture {

class ModuleCopy {
 public:
  explicit ModuleCopy(const std::string& directory);
  ~ModuleCopy();
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  HMODULE Handle() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

// The directory of the loaded Vantor.dll, with its trailing backslash.
std::string LibraryDirectory();

}  // namespace vantor::fixture
