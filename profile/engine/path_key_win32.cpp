#include "profile/engine/path_key_win32.h"

#include <windows.h>

namespace vantor {
namespace {

// Longer paths are keyed as given (still case-folded); the buffers stay on the stack.
constexpr int kKeyedPathCapacity = 1024;

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t HashWide(const wchar_t* text, int length) {
  uint64_t hash = kFnvOffsetBasis;
  for (int i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<uint16_t>(text[i])) * kFnvPrime;
  }
  return hash;
}

}  // namespace

uint64_t PathKey(const char* path) {
  wchar_t given[kKeyedPathCapacity];
  wchar_t full[kKeyedPathCapacity];
  int length = ::MultiByteToWideChar(CP_ACP, 0, path, -1, given, kKeyedPathCapacity) - 1;
  if (length < 0) {
    // Too long to convert here: the bytes themselves, folded a to z only.
    uint64_t hash = kFnvOffsetBasis;
    for (const char* at = path; *at != '\0'; ++at) {
      const char c = (*at >= 'a' && *at <= 'z') ? static_cast<char>(*at - 'a' + 'A') : *at;
      hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return hash;
  }
  const wchar_t* keyed = given;
  const DWORD fullLength = ::GetFullPathNameW(given, kKeyedPathCapacity, full, nullptr);
  if (fullLength != 0 && fullLength < static_cast<DWORD>(kKeyedPathCapacity)) {
    keyed = full;
    length = static_cast<int>(fullLength);
  }
  wchar_t* folded = keyed == full ? full : given;
  // The file system compares names without case, by the system's own table.
  ::CharUpperBuffW(folded, static_cast<DWORD>(length));
  return HashWide(folded, length);
}

}  // namespace vantor
