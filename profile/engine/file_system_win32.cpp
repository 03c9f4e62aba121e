#include "profile/engine/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "core/scoped_handle.h"
#include "profile/engine/platform_handle.h"
#include "profile/engine/reader_gate.h"

namespace vantor {

void PlatformHandleTraits::Close(Value handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

namespace {

// Wine refuses to replace a file that any handle holds open, even one shared
// for deleting, so a replacement that meets a foreign holder waits a little
// for it (the library's own readers are kept out by the reader gate).
constexpr DWORD kMoveRetryMilliseconds = 1000;
constexpr DWORD kMoveRetryPauseMilliseconds = 10;

// The rename that replaces a file while others hold it open (Windows 10 and
// later); spelled out, since older headers lack the flags or the union.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
// The system reads this layout directly, so the order and types of the fields must stay. The name
// runs on past the one-element array into the rest of the buffer.
struct RenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;  // in bytes
  WCHAR fileName[1];
};
constexpr size_t kWidePathCapacity = 32768;

// Set once a system refuses the rename as such; later saves go straight on.
volatile LONG PosixRenameRefused = 0;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The read-only attribute is left out: a save turns such targets away before it gets to copying.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Hands a kernel handle to a C runtime stream; the stream owns it then.
FilePtr StreamFromHandle(ScopedHandle handle, int flags, const char* mode) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), flags);
  if (descriptor == -1) return nullptr;
  static_cast<void>(handle.Release());  // the descriptor owns it now
  FILE* file = _fdopen(descriptor, mode);
  if (file == nullptr) _close(descriptor);
  return FilePtr(file);
}

bool IsRetryableMoveError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// What a system without the POSIX-semantics rename answers (Wine: 87).
bool MeansUnsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The rename needs a full wide path, because it gets no root directory to resolve a relative name
// against. The result is empty on failure, and the caller then falls back to the ordinary move.
std::wstring FullWidePath(const char* path) {
  std::vector<wchar_t> given(kWidePathCapacity), full(kWidePathCapacity);
  if (::MultiByteToWideChar(CP_ACP, 0, path, -1, given.data(), static_cast<int>(given.size())) == 0)
    return {};
  const DWORD length =
      ::GetFullPathNameW(given.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // On success the length excludes the terminator; for a buffer too small it is the size needed,
  // hence the second test.
  if (length == 0 || length >= full.size()) return {};
  return std::wstring(full.data(), length);
}

// Replaces `target` by `source` even while readers hold `target` open;
// false when refused (by the system, or by a holder that does not share
// deleting), with both files as they were.
bool ReplaceUnderOpenReaders(const char* source, const char* target) {
  // Exchanging 0 for 0 changes nothing and serves as an atomic read.
  if (::InterlockedCompareExchange(&PosixRenameRefused, 0, 0) != 0) return false;
  const std::wstring targetPath = FullWidePath(target);
  if (targetPath.empty()) return false;
  ScopedHandle handle(::CreateFileA(source, DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) return false;
  // The length is in bytes without a terminator: C:\a.ini has 8 characters and gives 16. The
  // buffer starts zeroed and the structure already holds one character, so a zero still follows
  // the name.
  const DWORD nameBytes = static_cast<DWORD>(targetPath.size() * sizeof(WCHAR));
  std::vector<unsigned char> buffer(sizeof(RenameInfoEx) + nameBytes);
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->rootDirectory = nullptr;
  info->fileNameLength = nameBytes;
  memcpy(info->fileName, targetPath.data(), nameBytes);
  if (::SetFileInformationByHandle(handle.Get(), kFileRenameInfoEx, info,
                                   static_cast<DWORD>(buffer.size()))) {
    return true;
  }
  // Only an answer that means the call is unknown sets the flag. A refusal caused by one file's
  // holder must not turn this way off for later saves. Threads that race here store the same 1.
  if (MeansUnsupported(::GetLastError())) ::InterlockedExchange(&PosixRenameRefused, 1);
  return false;
}

bool MoveWithRetry(const char* source, const char* target) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    if (::MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // milliseconds. The time is looked at after an attempt, so at least one move is tried, and
    // errors that waiting cannot cure end the loop at once.
    if (!IsRetryableMoveError(::GetLastError()) || ::GetTickCount() - start >= kMoveRetryMilliseconds) {
      return false;
    }
    ::Sleep(kMoveRetryPauseMilliseconds);
  }
}

}  // namespace

bool FileExists(const char* path) {
  if (path == nullptr) return false;
  WIN32_FIND_DATAA data;
  ScopedFindHandle search(::FindFirstFileA(path, &data));
  if (!search.IsValid()) return ::GetLastError() == ERROR_FILENAME_EXCED_RANGE;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TargetKind InspectTarget(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return TargetKind::kMissing;
  // Tested before the read-only attribute, which a directory can carry as well.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_READONLY) return TargetKind::kReadOnlyFile;
  return TargetKind::kFile;
}

CreateResult CreateNewFile(const std::string& path, FilePtr* file) {
  ScopedHandle handle(
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) {
    switch (::GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return CreateResult::kNameTaken;
      case ERROR_ACCESS_DENIED:
        // Also the answer when a directory holds the name.
        return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? CreateResult::kNameTaken
                                                                             : CreateResult::kNotHere;
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_INVALID_NAME:
      case ERROR_WRITE_PROTECT:
        return CreateResult::kNotHere;
      default:
        return CreateResult::kFailed;
    }
  }
  FilePtr stream = StreamFromHandle(std::move(handle), _O_WRONLY | _O_BINARY, "wb");
  if (!stream) {
    ::DeleteFileA(path.c_str());
    return CreateResult::kFailed;
  }
  *file = std::move(stream);
  return CreateResult::kCreated;
}

FilePtr OpenForRewriting(const char* path) { return FilePtr(fopen(path, "wb")); }

bool MakeWritable(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  return ::SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != FALSE;
}

void MakeReadOnly(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_READONLY);
}

bool CommitToDisk(FILE* file) {
  // The stream's own buffer must be emptied first, since FlushFileBuffers sees only what has
  // reached the system.
  if (fflush(file) != 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != FALSE;
}

bool CloseFile(FilePtr file) { return fclose(file.release()) == 0; }

bool CopyAttributes(const char* source, const char* target) {
  const DWORD attributes = ::GetFileAttributesA(source);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  const DWORD copied = attributes & kCopiedAttributes;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, and stands for a source that has none of the copied
  // attributes.
  return ::SetFileAttributesA(target, copied != 0 ? copied : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool MoveOver(const char* source, const char* target) {
  // This way comes first because it needs neither the gate nor any waiting.
  if (ReplaceUnderOpenReaders(source, target)) return true;
  // The library's readers stay out while the file is replaced.
  GateClosure closure(target);
  return MoveWithRetry(source, target);
}

bool RemoveFile(const char* path) { return ::DeleteFileA(path) != FALSE; }

unsigned long CurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace vantor
