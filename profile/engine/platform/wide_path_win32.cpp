/*
 * Converts a narrow path to UTF-16 and measures it there; a long one is resolved to a full path
 * before it gets its prefix, because the system no longer resolves relative parts behind that
 * prefix.
 */
#include "profile/engine/platform/wide_path_win32.h"

#include <string.h>
#include <windows.h>

#include <vector>

namespace vantor {
namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
constexpr size_t kPrefixLength = 4;

}  // namespace

bool NeedsWidePath(const char* path) { return strlen(path) >= MAX_PATH; }

std::wstring WidePath(const char* path) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length) != length) return {};
  wide.resize(static_cast<size_t>(length) - 1);
  if (wide.size() < MAX_PATH || wide.compare(0, kPrefixLength, kLongPrefix) == 0) return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::vector<wchar_t> full(needed + 1);
  const DWORD got = ::GetFullPathNameW(wide.c_str(), needed + 1, full.data(), nullptr);
  // On success the count leaves out the NUL; a larger one means the path outgrew the buffer
  // between the calls.
  if (got == 0 || got > needed) return {};
  const std::wstring resolved(full.data(), got);
  // \\server\share\a becomes \\?\UNC\server\share\a.
  if (resolved.compare(0, 2, L"\\\\") == 0) return kLongUncPrefix + resolved.substr(2);
  return kLongPrefix + resolved;
}

}  // namespace vantor
