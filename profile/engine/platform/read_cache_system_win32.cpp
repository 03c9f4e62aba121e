#include <windows.h>
#include <winternl.h>

#include <stddef.h>
#include <string.h>
#include <wchar.h>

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

// FILE_STAT_INFORMATION, as NtQueryInformationByName fills it for the class
// FileStatInformation (Windows 10 version 1709 and later): the same times,
// size and attributes, and the file's index on its volume.
struct StatInformation {
  LARGE_INTEGER fileId;
  LARGE_INTEGER creationTime;
  LARGE_INTEGER lastAccessTime;
  LARGE_INTEGER lastWriteTime;
  LARGE_INTEGER changeTime;
  LARGE_INTEGER allocationSize;
  LARGE_INTEGER endOfFile;
  ULONG fileAttributes;
  ULONG reparseTag;
  ULONG numberOfLinks;
  ACCESS_MASK effectiveAccess;
};
static_assert(sizeof(StatInformation) == 72, "FILE_STAT_INFORMATION is 72 bytes");
static_assert(offsetof(StatInformation, changeTime) == 32 && offsetof(StatInformation, endOfFile) == 48 &&
                  offsetof(StatInformation, fileAttributes) == 56,
              "FILE_STAT_INFORMATION's layout");
using QueryInformationByName = LONG(NTAPI*)(POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using QueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);

// What an open file is asked for its stamp: the classes that Wine answers
// from the descriptor alone (its FileNetworkOpenInformation asks the server,
// ten times the cost). FILE_BASIC_INFORMATION, FILE_STANDARD_INFORMATION and
// FILE_INTERNAL_INFORMATION.
struct BasicInformation {
  LARGE_INTEGER creationTime;
  LARGE_INTEGER lastAccessTime;
  LARGE_INTEGER lastWriteTime;
  LARGE_INTEGER changeTime;
  ULONG fileAttributes;
};
static_assert(sizeof(BasicInformation) == 40 && offsetof(BasicInformation, fileAttributes) == 32,
              "FILE_BASIC_INFORMATION's layout");
struct StandardInformation {
  LARGE_INTEGER allocationSize;
  LARGE_INTEGER endOfFile;
  ULONG numberOfLinks;
  BOOLEAN deletePending;
  BOOLEAN directory;
};
static_assert(sizeof(StandardInformation) == 24 && offsetof(StandardInformation, numberOfLinks) == 16,
              "FILE_STANDARD_INFORMATION's layout");
struct InternalInformation {
  LARGE_INTEGER indexNumber;
};

// FILE_FS_DEVICE_INFORMATION and what of it marks a file of another machine.
struct DeviceInformation {
  ULONG deviceType;
  ULONG characteristics;
};
using QueryVolumeInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileFsDeviceInformation = 4;
constexpr ULONG kRemoteDevice = 0x10;             // FILE_REMOTE_DEVICE
constexpr ULONG kNetworkFileSystemDevice = 0x14;  // FILE_DEVICE_NETWORK_FILE_SYSTEM

constexpr ULONG kFileStatInformation = 68;
constexpr ULONG kFileBasicInformation = 4;
constexpr ULONG kFileStandardInformation = 5;
constexpr ULONG kFileInternalInformation = 6;
// What the query by name gives where the system or the file system knows no
// such class: the stamp is then taken without the index.
constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);
constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
constexpr LONG kStatusNotSupported = static_cast<LONG>(0xC00000BB);

// Asked through the wide call: the narrow one converts the name and the
// value on every read.
constexpr wchar_t kSwitchVariable[] = L"VANTOR_PROFILE_CACHE";
constexpr wchar_t kSwitchedOff[] = L"0";
constexpr DWORD kSwitchCapacity = 8;

constexpr wchar_t kDosDevicesPrefix[] = L"\\??\\";
constexpr wchar_t kUncPrefix[] = L"\\??\\UNC";  // takes the place of the first backslash of \\server
constexpr size_t kDosDevicesPrefixLength = 4;
constexpr size_t kUncPrefixLength = 7;
constexpr DWORD kNotPlainAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

SRWLOCK cacheLock = SRWLOCK_INIT;

int64_t Ticks(const LARGE_INTEGER& time) { return time.QuadPart; }

// Resolved at run time: the calls are ntdll's and not in the import library.
template <typename Call>
Call ResolveNtCall(const char* name) {
  return reinterpret_cast<Call>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), name));
}

QueryFullAttributesFile ResolveQuery() {
  static const auto query = ResolveNtCall<QueryFullAttributesFile>("NtQueryFullAttributesFile");
  return query;
}

// Null where the system has no such call (before Windows 10, and Wine 8).
QueryInformationByName ResolveQueryByName() {
  static const auto query = ResolveNtCall<QueryInformationByName>("NtQueryInformationByName");
  return query;
}

QueryInformationFile ResolveQueryFile() {
  static const auto query = ResolveNtCall<QueryInformationFile>("NtQueryInformationFile");
  return query;
}

bool IsUnknownClass(LONG status) {
  return status == kStatusNotImplemented || status == kStatusInvalidInfoClass ||
         status == kStatusInvalidParameter || status == kStatusNotSupported;
}

void TakeTimes(const NetworkOpenInformation& information, FileStamp* stamp) {
  stamp->size = static_cast<uint64_t>(information.endOfFile.QuadPart);
  stamp->writeTime = Ticks(information.lastWriteTime);
  stamp->changeTime = Ticks(information.changeTime);
  stamp->creationTime = Ticks(information.creationTime);
  stamp->attributes = information.fileAttributes;
  stamp->isPlainFile = (information.fileAttributes & kNotPlainAttributes) == 0;
}

// The stamp with the file's index, from the one query by name that gives
// it; false with `unknown` set where the system answers no such query.
bool QueryStatByName(OBJECT_ATTRIBUTES* attributes, FileStamp* stamp, bool* unknown) {
  *unknown = true;
  const QueryInformationByName query = ResolveQueryByName();
  if (query == nullptr) return false;
  StatInformation information;
  IO_STATUS_BLOCK status;
  const LONG result = query(attributes, &status, &information, sizeof information, kFileStatInformation);
  *unknown = result < 0 && IsUnknownClass(result);
  if (result < 0) return false;
  NetworkOpenInformation times;
  times.creationTime = information.creationTime;
  times.lastAccessTime = information.lastAccessTime;
  times.lastWriteTime = information.lastWriteTime;
  times.changeTime = information.changeTime;
  times.allocationSize = information.allocationSize;
  times.endOfFile = information.endOfFile;
  times.fileAttributes = information.fileAttributes;
  TakeTimes(times, stamp);
  stamp->number = static_cast<uint64_t>(information.fileId.QuadPart);
  return true;
}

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

// One query by name, which opens nothing: with the file's index where the
// system gives it with the rest, else the attributes query of old.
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
  bool unknown = false;
  if (QueryStatByName(&attributes, stamp, &unknown)) return true;
  if (!unknown) return false;
  NetworkOpenInformation information;
  if (query(&attributes, &information) < 0) return false;
  TakeTimes(information, stamp);
  stamp->number = 0;
  return true;
}

bool OpenFileMatchesStamp(intptr_t file, const FileStamp& stamp) {
  const QueryInformationFile query = ResolveQueryFile();
  if (query == nullptr) return false;
  const auto handle = reinterpret_cast<HANDLE>(file);
  IO_STATUS_BLOCK status;
  BasicInformation basic;
  StandardInformation standard;
  if (query(handle, &status, &basic, sizeof basic, kFileBasicInformation) < 0 ||
      query(handle, &status, &standard, sizeof standard, kFileStandardInformation) < 0) {
    return false;
  }
  NetworkOpenInformation information;
  information.creationTime = basic.creationTime;
  information.lastAccessTime = basic.lastAccessTime;
  information.lastWriteTime = basic.lastWriteTime;
  information.changeTime = basic.changeTime;
  information.allocationSize = standard.allocationSize;
  information.endOfFile = standard.endOfFile;
  information.fileAttributes = basic.fileAttributes;
  FileStamp opened;
  TakeTimes(information, &opened);
  if (stamp.number != 0) {
    InternalInformation internal;
    if (query(handle, &status, &internal, sizeof internal, kFileInternalInformation) < 0) return false;
    opened.number = static_cast<uint64_t>(internal.indexNumber.QuadPart);
  }
  return opened == stamp;
}

// The device the open file lies on, as GetFileType asks it: the descriptor's
// file system under Wine, the redirector on Windows (a network share reached
// through a local name too).
bool IsOnLocalFileSystem(intptr_t file) {
  static const auto query = ResolveNtCall<QueryVolumeInformationFile>("NtQueryVolumeInformationFile");
  if (query == nullptr) return false;
  IO_STATUS_BLOCK status;
  DeviceInformation device;
  if (query(reinterpret_cast<HANDLE>(file), &status, &device, sizeof device, kFileFsDeviceInformation) < 0) {
    return false;
  }
  return (device.characteristics & kRemoteDevice) == 0 && device.deviceType != kNetworkFileSystemDevice;
}

int64_t CurrentStampTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

bool ReadCacheSwitchedOff() {
  wchar_t value[kSwitchCapacity];
  const DWORD length = ::GetEnvironmentVariableW(kSwitchVariable, value, kSwitchCapacity);
  return length > 0 && length < kSwitchCapacity && wcscmp(value, kSwitchedOff) == 0;
}

void LockReadCache() { ::AcquireSRWLockExclusive(&cacheLock); }
void UnlockReadCache() { ::ReleaseSRWLockExclusive(&cacheLock); }

}  // namespace vantor
