// Replaces one imported function of a loaded module for the life of a scope,
// so that a test sees what the module passes to the system and can choose the
// system's answer. The module's other imports and other modules are untouched.
#pragma once

#include <windows.h>

namespace vantor::test {

class ScopedImportPatch {
 public:
  // dllName is the imported DLL as the module names it ("KERNEL32.dll"),
  // matched without regard to case.
  ScopedImportPatch(HMODULE module, const char* dllName, const char* functionName, void* replacement);
  ~ScopedImportPatch();
  ScopedImportPatch(const ScopedImportPatch&) = delete;
  ScopedImportPatch& operator=(const ScopedImportPatch&) = delete;

  bool IsActive() const { return slot_ != nullptr; }
  // The function the import named before the patch.
  template <typename Function>
  Function Original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

// The loaded library under test.
HMODULE VantorModule();

}  // namespace vantor::test
