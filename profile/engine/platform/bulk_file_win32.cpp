#include <windows.h>

#include <string.h>

#include "profile/engine/platform/bulk_file.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/platform/wide_path_win32.h"

namespace vantor {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A single read of more than this is split; ReadFile takes a 32-bit count.
constexpr size_t kLargestRead = 1u << 30;

// Names that the directory search reads as patterns, or that reach beyond
// plain files (streams, devices, the raw name space). For those the
// existence test is made exactly as given, by the search itself.
bool NeedsGivenExistenceTest(const char* path) {
  if (strpbrk(path, "*?<>\"") != nullptr) return true;
  const char* colon = strchr(path, ':');
  if (colon != nullptr && colon != path + 1) return true;  // only a drive letter's colon
  if (colon != nullptr && strchr(colon + 1, ':') != nullptr) return true;
  return strncmp(path, "\\\\?\\", 4) == 0 || strncmp(path, "\\\\.\\", 4) == 0;
}

// A path too long for the narrow call goes through the wide one's long form.
HANDLE OpenShared(const char* path) {
  if (NeedsWidePath(path)) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  }
  return ::CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void BulkFile::Close() { handle_.Close(); }

// FileExists searches the directory (about twice the cost of an open under
// Wine); a successful open of a disk file already answers it, since a
// directory cannot be opened this way.
OpenOutcome BulkFile::Open(const char* path) {
  Close();
  offset_ = 0;
  if (path == nullptr) return OpenOutcome::kMissing;
  if (NeedsGivenExistenceTest(path)) {
    if (!FileExists(path)) return OpenOutcome::kMissing;
    HANDLE handle = OpenShared(path);
    if (handle == INVALID_HANDLE_VALUE) return OpenOutcome::kUnreadable;
    handle_.Reset(reinterpret_cast<intptr_t>(handle));
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      Close();  // a device ("com1:") may have no data for ever: never read it
      return OpenOutcome::kUnreadable;
    }
    return OpenOutcome::kOpened;
  }
  HANDLE handle = OpenShared(path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OpenOutcome::kMissing;
    // A directory, a locked file, no access: the search tells them apart.
    return FileExists(path) ? OpenOutcome::kUnreadable : OpenOutcome::kMissing;
  }
  handle_.Reset(reinterpret_cast<intptr_t>(handle));
  // A device name ("NUL", "COM1.ini") opens a device, which may have no data
  // for ever: it is never read, and it exists only if the search says so.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    Close();
    return FileExists(path) ? OpenOutcome::kUnreadable : OpenOutcome::kMissing;
  }
  return OpenOutcome::kOpened;
}

size_t BulkFile::Read(char* buffer, size_t capacity) {
  if (!handle_.IsValid()) return 0;
  DWORD count = 0;
  const DWORD wanted = static_cast<DWORD>(capacity < kLargestRead ? capacity : kLargestRead);
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_.Get()), buffer, wanted, &count, nullptr)) return 0;
  offset_ += count;
  return count;
}

// A read at an offset moves the handle's position: it is put back for the
// next Read.
size_t BulkFile::ReadTail(char* buffer, size_t count, uint64_t* length) {
  size_t got = 0;
  if (!handle_.IsValid() || !FileLength(handle_.Get(), length)) return 0;
  const uint64_t from = *length > count ? *length - count : 0;
  if (!ReadAt(handle_.Get(), from, buffer, static_cast<size_t>(*length - from), &got)) got = 0;
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset_);
  if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_.Get()), position, nullptr, FILE_BEGIN)) {
    Close();  // a Read from elsewhere would give bytes of another place
    return 0;
  }
  return got;
}

}  // namespace vantor
