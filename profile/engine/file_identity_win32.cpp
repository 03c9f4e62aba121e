#include "profile/engine/file_identity.h"

#include <stdint.h>
#include <string.h>
#include <windows.h>

#include <memory>

#include "core/scoped_handle.h"

namespace vantor {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr SECURITY_INFORMATION kKeptSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
// The final path comes with this prefix, which the narrow calls take only
// for paths they could take without it.
constexpr char kLongPathPrefix[] = "\\\\?\\";
constexpr char kLongUncPrefix[] = "\\\\?\\UNC\\";
constexpr DWORD kFinalPathCapacity = 4 * MAX_PATH;

// Opens the file itself for its metadata only; no read or write right, so
// that no other handle's sharing refuses it. A directory opens too.
HANDLE OpenForQuery(const char* path) {
  return ::CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool ReadSecurity(const char* path, std::string* descriptor) {
  DWORD needed = 0;
  ::GetFileSecurityA(path, kKeptSecurity, nullptr, 0, &needed);
  if (needed == 0) return false;
  descriptor->assign(needed, '\0');
  if (!::GetFileSecurityA(path, kKeptSecurity, &(*descriptor)[0], needed, &needed)) return false;
  descriptor->resize(::GetSecurityDescriptorLength(&(*descriptor)[0]));
  return true;
}

bool WriteAt(HANDLE file, uint64_t offset, const char* bytes, size_t count) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

bool CutAt(HANDLE file, uint64_t length) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(length);
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

}  // namespace

std::string FollowLinks(const char* path) {
  ScopedHandle file(OpenForQuery(path));
  if (!file.IsValid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::string(path) : std::string();
  }
  char resolved[kFinalPathCapacity];
  const DWORD length = ::GetFinalPathNameByHandleA(file.Get(), resolved, sizeof resolved,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof resolved) return std::string();
  std::string followed(resolved, length);
  if (followed.compare(0, strlen(kLongUncPrefix), kLongUncPrefix) == 0) {
    followed = "\\\\" + followed.substr(strlen(kLongUncPrefix));
  } else if (followed.compare(0, strlen(kLongPathPrefix), kLongPathPrefix) == 0) {
    followed.erase(0, strlen(kLongPathPrefix));
  }
  // What the narrow calls cannot reach is no path for the save.
  if (followed.size() >= MAX_PATH) return std::string();
  return followed;
}

// The standard information only: the fuller GetFileInformationByHandle asks
// for the volume too, which costs Wine a third of a millisecond.
bool HasOtherNames(const char* path) {
  ScopedHandle file(OpenForQuery(path));
  FILE_STANDARD_INFO information;
  return file.IsValid() &&
         ::GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &information, sizeof information) &&
         information.NumberOfLinks > 1;
}

bool HasSameAccess(const char* original, const char* replacement) {
  if (::GetFileAttributesA(original) == INVALID_FILE_ATTRIBUTES) return true;
  std::string kept, given;
  return ReadSecurity(original, &kept) && ReadSecurity(replacement, &given) && kept == given;
}

bool OverwriteKeepingFile(const char* path, std::string_view disk) {
  ScopedHandle file(
      ::CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (!file.IsValid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.Get(), &size)) {
    return false;
  }
  const uint64_t oldLength = static_cast<uint64_t>(size.QuadPart);
  if (disk.size() > oldLength) {
    const size_t tail = static_cast<size_t>(oldLength);
    if (!WriteAt(file.Get(), oldLength, disk.data() + tail, disk.size() - tail) ||
        !::FlushFileBuffers(file.Get())) {
      CutAt(file.Get(), oldLength);
      return false;
    }
  }
  const size_t head = disk.size() < oldLength ? disk.size() : static_cast<size_t>(oldLength);
  return WriteAt(file.Get(), 0, disk.data(), head) && CutAt(file.Get(), disk.size()) &&
         ::FlushFileBuffers(file.Get()) != FALSE;
}

}  // namespace vantor
