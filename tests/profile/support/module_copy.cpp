/*
 * Copies the loaded Vantor.dll into a directory and loads the copy as a module of its own; if
 * either step fails, the handle stays null.
 */
#include "tests/profile/support/module_copy.h"

namespace vantor::fixture {
namespace {

std::string LibraryPath() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(::GetModuleHandleA("Vantor.dll"), path, MAX_PATH);
  return path;
}

}  // namespace

std::string LibraryDirectory() {
  const std::string path = LibraryPath();
  // Without a backslash, npos + 1 wraps to 0 and the result is empty.
  return path.substr(0, path.find_last_of('\\') + 1);
}

ModuleCopy::ModuleCopy(const std::string& directory) {
  const std::string copy = directory + "\\ProfileModule.dll";
  if (::CopyFileA(LibraryPath().c_str(), copy.c_str(), FALSE)) module_ = ::LoadLibraryA(copy.c_str());
}

ModuleCopy::~ModuleCopy() {
  if (module_ != nullptr) ::FreeLibrary(module_);
}

}  // namespace vantor::fixture
