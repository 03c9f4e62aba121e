#include <windows.h>
#include <winternl.h>

#include <string.h>

#include "profile/engine/platform/read_cache_system.h"

namespace vantor {
namespace {

// FILE_NETWORK_OPEN_INFORMATION, as NtQueryFullAttributesFile fills it.
struct NetworkOpenInformation {
  LARGE_INTEGER creationTime;
  LARGE_INTEGER lastAccessTime;
  LARGE_INTEGER lastWriteTime;
  LARGE_INTEGER changeTime;
  LARGE_INTEGER allocationSize;
  LARGE_INTEGER endOfFile;
  ULONG fileAttributes;
};
using QueryFullAttributesFile = LONG(NTAPI*)(POBJECT_ATTRIBUTES, NetworkOpenInformation*);

constexpr char kSwitchVariable[] = "VANTOR_PROFILE_CACHE";
constexpr char kSwitchedOff[] = "0";
constexpr DWORD kSwitchCapacity = 8;

constexpr wchar_t kDosDevicesPrefix[] = L"\\??\\";
constexpr wchar_t kUncPrefix[] = L"\\??\\UNC";  // takes the place of the first backslash of \\server
constexpr size_t kDosDevicesPrefixLength = 4;
constexpr size_t kUncPrefixLength = 7;
constexpr DWORD kNotPlainAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

SRWLOCK cacheLock = SRWLOCK_INIT;

// Resolved at run time: the call is ntdll's and not in the import library.
QueryFullAttributesFile ResolveQuery() {
  static const QueryFullAttributesFile query = reinterpret_cast<QueryFullAttributesFile>(
      ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryFullAttributesFile"));
  return query;
}

int64_t Ticks(const LARGE_INTEGER& time) { return time.QuadPart; }

bool IsDriveRooted(const char* path) {
  return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
         path[2] == '\\';
}

bool IsUncPath(const char* path) {
  return path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.';
}

}  // namespace

// The full path, as CreateFileA resolves it (current directory, "..", "/",
// trailing dots and blanks). Only drive and UNC paths of plain names: the
// engine's open treats patterns, streams and devices apart.
bool MakeCacheKey(const char* path, char* key, size_t capacity) {
  if (path[0] == '\0' || strpbrk(path, "*?<>\"|") != nullptr) return false;
  // The full path drops trailing dots and blanks: such a name keeps its own
  // way to the disk rather than share another name's copy.
  const char last = path[strlen(path) - 1];
  if (last == '.' || last == ' ') return false;
  const DWORD length = ::GetFullPathNameA(path, static_cast<DWORD>(capacity), key, nullptr);
  if (length == 0 || length >= capacity) return false;
  if (!IsDriveRooted(key) && !IsUncPath(key)) return false;
  return strchr(key + 2, ':') == nullptr;
}

bool QueryFileStamp(const char* key, FileStamp* stamp) {
  const QueryFullAttributesFile query = ResolveQuery();
  if (query == nullptr) return false;
  wchar_t name[kUncPrefixLength + kCacheKeyCapacity];
  size_t prefix = kDosDevicesPrefixLength;
  const char* rest = key;
  if (IsUncPath(key)) {
    memcpy(name, kUncPrefix, kUncPrefixLength * sizeof(wchar_t));
    prefix = kUncPrefixLength;
    rest = key + 1;
  } else {
    memcpy(name, kDosDevicesPrefix, kDosDevicesPrefixLength * sizeof(wchar_t));
  }
  const UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int converted =
      ::MultiByteToWideChar(codePage, 0, rest, -1, name + prefix, static_cast<int>(kCacheKeyCapacity));
  if (converted <= 1) return false;
  UNICODE_STRING unicodeName;
  unicodeName.Buffer = name;
  unicodeName.Length = static_cast<USHORT>((prefix + static_cast<size_t>(converted) - 1) * sizeof(wchar_t));
  unicodeName.MaximumLength = static_cast<USHORT>(unicodeName.Length + sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  NetworkOpenInformation information;
  if (query(&attributes, &information) < 0) return false;
  stamp->size = static_cast<uint64_t>(information.endOfFile.QuadPart);
  stamp->writeTime = Ticks(information.lastWriteTime);
  stamp->changeTime = Ticks(information.changeTime);
  stamp->creationTime = Ticks(information.creationTime);
  stamp->attributes = information.fileAttributes;
  stamp->isPlainFile = (information.fileAttributes & kNotPlainAttributes) == 0;
  return true;
}

bool IsOnLocalFileSystem(const char* key) {
  if (IsUncPath(key)) return false;
  const char root[] = {key[0], ':', '\\', '\0'};
  return ::GetDriveTypeA(root) != DRIVE_REMOTE;
}

int64_t CurrentStampTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

bool ReadCacheSwitchedOff() {
  char value[kSwitchCapacity];
  const DWORD length = ::GetEnvironmentVariableA(kSwitchVariable, value, sizeof value);
  return length > 0 && length < sizeof value && strcmp(value, kSwitchedOff) == 0;
}

void LockReadCache() { ::AcquireSRWLockExclusive(&cacheLock); }
void UnlockReadCache() { ::ReleaseSRWLockExclusive(&cacheLock); }

}  // namespace vantor
