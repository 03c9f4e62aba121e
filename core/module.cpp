#include "core/module.h"

#include <string_view>

#include "core/bounded_text.h"

namespace vantor {

HINSTANCE ModuleHandle = nullptr;

bool ModuleDirectory(HMODULE module, char* out, size_t capacity) {
  if (capacity == 0) return false;
  const DWORD length = ::GetModuleFileNameA(module, out, static_cast<DWORD>(capacity));
  std::string_view directory;
  if (length == 0 || length >= capacity || !PathDirectory(std::string_view(out, length), &directory)) {
    out[0] = '\0';
    return false;
  }
  out[directory.size()] = '\0';
  return true;
}

}  // namespace vantor
