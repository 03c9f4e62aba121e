/*
 * Carries out the profile engine's file work with Win32 calls, behind the same functions as the
 * POSIX implementation. Narrow paths mostly pass through WidePath, whose empty result means that
 * the path cannot be used, and OpenPath then feeds the functions that open or create a file.
 * Handles travel as intptr_t; a ScopedPlatformHandle owns those handed to callers. ReadAt and
 * WriteAt share the handle's file position, so calls on one handle must not overlap. Failures
 * leave their reason in the thread's last error, and changes to contents or names are announced
 * through NoteDiskChange before they are attempted.
 */
#include "profile/engine/platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>
#include <winternl.h>

#include <utility>
#include <vector>

#include "core/scoped_handle.h"
#include "profile/engine/platform/disk_changes.h"
#include "profile/engine/platform/platform_handle.h"
#include "profile/engine/platform/wide_path_win32.h"

namespace vantor {

void PlatformHandleTraits::Close(Value handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

namespace {

// Sharing must admit what other handles already do: without the write flag, for instance, an open
// fails while someone holds the file for writing. The delete flag lets others rename or remove the
// file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kYieldingRounds = 64;
constexpr DWORD kPauseMilliseconds = 1;
constexpr char kJournalFolder[] = "Vantor\\";

// INVALID_HANDLE_VALUE and the intptr_t -1 are the same bits, so PlatformHandleTraits::IsValid
// holds for converted handles too.
HANDLE ToHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

HANDLE OpenPath(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  const std::wstring wide = WidePath(path);
  // No system call has failed at this point, so a reason is set for the callers that read
  // GetLastError next.
  if (wide.empty()) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  // The null security attributes also keep child processes from inheriting the handle, as
  // O_CLOEXEC does on POSIX.
  return ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Passes ownership of a good handle to `file`. On failure it leaves `*file` alone and makes no
// system call, so the caller can still read the error of the open.
bool Keep(HANDLE handle, ScopedPlatformHandle* file) {
  if (handle == INVALID_HANDLE_VALUE) return false;
  file->Reset(reinterpret_cast<intptr_t>(handle));
  return true;
}

// Reads and writes at an offset move the handle's position, then read or
// write from there: under Wine a call given its offset costs ten times as
// much on a synchronous handle (20 us against 2), and no handle of the
// engine is used by two threads at once.
bool MoveTo(intptr_t file, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  // A position past the end is accepted: a read there finds the end of the file, and a write
  // extends it.
  return ::SetFilePointerEx(ToHandle(file), at, nullptr, FILE_BEGIN) != FALSE;
}

// The lock calls take their offset in two halves: 0x100000002 becomes Offset 2 and OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Filled by position, so the order must stay that of WriteErrors' members and match the POSIX
// table: ERROR_INVALID_DATA stands where EILSEQ does, ERROR_DISK_FULL where ENOSPC does.
const WriteErrors kWriteErrors = {ERROR_INVALID_DATA,      ERROR_TIMEOUT,          ERROR_DISK_FULL,
                                  ERROR_ACCESS_DENIED,     ERROR_NOT_FOUND,        ERROR_NOT_SUPPORTED,
                                  ERROR_INVALID_PARAMETER, ERROR_NOT_ENOUGH_MEMORY};

// NtQueryInformationFile's class of the file's index alone. The Win32 calls
// that give the index (GetFileInformationByHandle, FileIdInfo) query the
// volume for its serial number as well, which under Wine costs a call to
// its mount manager: about 0.3 ms, a third of a small durable write.
constexpr int kFileInternalInformation = 6;
using QueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

// Resolved at run time: the call is ntdll's and not in the import library.
QueryInformationFile ResolveQueryInformationFile() {
  // Looked up once, on the first call. ntdll is loaded in every process, so its module handle is
  // enough and nothing has to be released. A null result is kept as well and sends IndexOfFile to
  // its other way.
  static const QueryInformationFile query = reinterpret_cast<QueryInformationFile>(
      ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile"));
  return query;
}

// Tries the cheap query first and falls back to the Win32 call when the function is missing or
// refuses.
bool IndexOfFile(HANDLE file, uint64_t* index) {
  const QueryInformationFile query = ResolveQueryInformationFile();
  if (query != nullptr) {
    IO_STATUS_BLOCK status;
    LARGE_INTEGER internal;
    // The result is an NTSTATUS, where negative values are errors, not a BOOL.
    if (query(file, &status, &internal, sizeof internal, kFileInternalInformation) >= 0) {
      *index = static_cast<uint64_t>(internal.QuadPart);
      return true;
    }
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(file, &information)) return false;
  *index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

// What a file system without hard links answers a request for one.
bool MeansNoLinks(DWORD error) {
  // Some of these codes, ERROR_ACCESS_DENIED above all, have other causes too. That does no harm
  // in PlaceWithoutReplacing: the move tried next meets the same obstacle and reports its own
  // error.
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_PARAMETER ||
         error == ERROR_ACCESS_DENIED;
}

}  // namespace

bool FileExists(const char* path) {
  if (path == nullptr) return false;
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // The search reads the directory entry without opening the file, so another handle's sharing
  // mode cannot make an existing file look absent.
  WIN32_FIND_DATAW data;
  ScopedFindHandle search(::FindFirstFileW(wide.c_str(), &data));
  if (!search.IsValid()) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// True only when this call removed the read-only attribute; a missing file, a directory and a file
// already writable give false. The other attributes stay, so a hidden file remains hidden.
bool MakeWritable(const char* path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  return ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) !=
         FALSE;
}

// Undoes MakeWritable and reports nothing; the attributes are read first because
// SetFileAttributesW replaces the whole set.
void MakeReadOnly(const char* path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    ::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

uint32_t LastSystemError() { return ::GetLastError(); }
void SetLastSystemError(uint32_t code) { ::SetLastError(code); }
const WriteErrors& SystemWriteErrors() { return kWriteErrors; }

// Opens an existing file and never creates one. `*file` is set only after the checks have passed;
// until then `handle` owns the file and closes it on each early return.
UpdateOpen OpenForUpdate(const char* path, ScopedPlatformHandle* file) {
  ScopedHandle handle(
      OpenPath(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!handle.IsValid()) {
    const DWORD error = ::GetLastError();
    // A missing directory counts as absence just like a missing file, as ENOENT covers both on
    // POSIX.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? UpdateOpen::kAbsent
                                                                          : UpdateOpen::kFailed;
  }
  // A device ("COM1", "aux.ini") is no profile file.
  if (::GetFileType(handle.Get()) != FILE_TYPE_DISK) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return UpdateOpen::kFailed;
  }
  // Checked here too: an opener with the right to override it (root under
  // Wine) would write a read-only file.
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &basic, sizeof basic))
    return UpdateOpen::kFailed;
  if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return UpdateOpen::kFailed;
  }
  // Release gives up ownership before Reset takes it, so the handle has one owner and is closed
  // once.
  file->Reset(reinterpret_cast<intptr_t>(handle.Release()));
  return UpdateOpen::kOpened;
}

// The creation time takes the place of the volume number that POSIX uses, which spares the volume
// query. It also tells a new file from a deleted one whose index it was given.
bool IdOfFile(intptr_t file, FileId* id) {
  FILE_BASIC_INFO basic;
  if (!IndexOfFile(ToHandle(file), &id->index) ||
      !::GetFileInformationByHandleEx(ToHandle(file), FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  id->stamp = static_cast<uint64_t>(basic.CreationTime.QuadPart);
  return true;
}

bool PathNamesFile(const char* path, const FileId& id) {
  // No read or write right, so that no other handle's sharing refuses it.
  ScopedHandle query(OpenPath(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  FileId now;
  // The order matters: `now` is filled only when the open succeeded and IdOfFile returned true,
  // and only then compared. FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too, which then
  // simply fails the comparison.
  return query.IsValid() && IdOfFile(reinterpret_cast<intptr_t>(query.Get()), &now) && now == id;
}

// Unlike on POSIX, this number is not part of a FileId here, so two files on one volume have to be
// recognised through this call.
bool VolumeOfFile(intptr_t file, uint64_t* volume) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(ToHandle(file), &information)) return false;
  *volume = information.dwVolumeSerialNumber;
  return true;
}

bool LinkCountOfFile(intptr_t file, uint32_t* links) {
  FILE_STANDARD_INFO standard;
  if (!::GetFileInformationByHandleEx(ToHandle(file), FileStandardInfo, &standard, sizeof standard))
    return false;
  *links = standard.NumberOfLinks;
  return true;
}

bool WriteStampOfFile(intptr_t file, WriteStamp* stamp) {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (!::GetFileInformationByHandleEx(ToHandle(file), FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileSizeEx(ToHandle(file), &size)) {
    return false;
  }
  stamp->length = static_cast<uint64_t>(size.QuadPart);
  // These times count 100 ns ticks since 1601, while the POSIX stamp counts nanoseconds since
  // 1970, so stamps can be compared only with others from the same platform. ChangeTime also moves
  // when just the attributes change.
  stamp->written = basic.LastWriteTime.QuadPart;
  stamp->changed = basic.ChangeTime.QuadPart;
  return true;
}

bool TryLockBytes(intptr_t file, uint64_t offset, uint64_t length, bool exclusive) {
  OVERLAPPED at = At(offset);
  // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait on a synchronous handle until the range
  // is free. Unlike the POSIX locks, these are enforced: reads or writes through other handles
  // that conflict with the lock fail.
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return ::LockFileEx(ToHandle(file), flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                      &at) != FALSE;
}

// The range must be exactly one that was locked; UnlockFileEx does not release a part of it or two
// neighbours at once.
void UnlockBytes(intptr_t file, uint64_t offset, uint64_t length) {
  OVERLAPPED at = At(offset);
  ::UnlockFileEx(ToHandle(file), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &at);
}

bool ReadAt(intptr_t file, uint64_t offset, char* bytes, size_t count, size_t* got) {
  *got = 0;
  // Moving once is enough, since each ReadFile advances the position by what it read and the next
  // round carries on from there.
  if (!MoveTo(file, offset)) return false;
  while (*got < count) {
    DWORD read = 0;
    if (!::ReadFile(ToHandle(file), bytes + *got, static_cast<DWORD>(count - *got), &read, nullptr))
      return false;
    // Success with no bytes is the end of the file: with 1000 bytes left and 4096 asked for, the
    // result is true and `*got` is 1000.
    if (read == 0) return true;
    *got += read;
  }
  return true;
}

bool WriteAt(intptr_t file, uint64_t offset, const char* bytes, size_t count) {
  // Announced before the position is moved, with the whole range, so it goes out even when the
  // write then fails.
  NoteDiskChange({DiskChange::kWrite, file, nullptr, offset, bytes, count});
  if (!MoveTo(file, offset)) return false;
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteFile(ToHandle(file), bytes, static_cast<DWORD>(count), &written, nullptr)) return false;
    // A write that succeeds without moving a byte would repeat forever and leaves no error of its
    // own, so it ends here as a full disk.
    if (written == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

bool SetFileLength(intptr_t file, uint64_t length) {
  NoteDiskChange({DiskChange::kSetLength, file, nullptr, length, nullptr, 0});
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  // Sets the end directly, without touching the handle's position, which SetEndOfFile would need
  // moved first.
  return ::SetFileInformationByHandle(ToHandle(file), FileEndOfFileInfo, &end, sizeof end) != FALSE;
}

bool FileLength(intptr_t file, uint64_t* length) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(ToHandle(file), &size)) return false;
  *length = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool FlushFile(intptr_t file) {
  NoteDiskChange({DiskChange::kFlush, file, nullptr, 0, nullptr, 0});
  // FlushFileBuffers needs a handle with write access, so one from OpenForReading will not do.
  return ::FlushFileBuffers(ToHandle(file)) != FALSE;
}

// Keeps the separator so that a name can be appended directly: "C:\x\app.ini" gives "C:\x\",
// "C:app.ini" gives "C:", and a bare "app.ini" gives an empty string.
std::string DirectoryOf(const char* path) {
  const char* end = path + strlen(path);
  while (end > path && end[-1] != '\\' && end[-1] != '/' && end[-1] != ':') --end;
  return std::string(path, end);
}

std::string LocalJournalDirectory() {
  char temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof temporary, temporary);
  // When the buffer is too small the call returns the size it needs, not 0, so both ends are
  // checked. On success the path ends in a backslash and the folder can follow at once.
  if (length == 0 || length >= sizeof temporary) return {};
  std::string directory = std::string(temporary, length) + kJournalFolder;
  // From the second use on the folder is normally there already, and that counts as success.
  if (!::CreateDirectoryA(directory.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  return directory;
}

// CREATE_NEW tests for the name and creates the file in one step. Sharing leaves out deletion, so
// while this handle is open the file cannot be renamed or removed by its name.
CreateResult CreateExclusive(const std::string& path, ScopedPlatformHandle* file) {
  if (Keep(OpenPath(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL),
           file)) {
    return CreateResult::kCreated;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::kNameTaken
                                                                     : CreateResult::kFailed;
}

bool CreateOrTruncate(const std::string& path, ScopedPlatformHandle* file) {
  NoteDiskChange({DiskChange::kCreate, -1, &path, 0, nullptr, 0});
  // Others may open the file for reading while this handle lives, but not for writing or deletion.
  return Keep(OpenPath(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL),
              file);
}

bool OpenForReading(const std::string& path, ScopedPlatformHandle* file) {
  return Keep(OpenPath(path.c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL), file);
}

// Gives the file its final name only if that name is free. The hard link is tried first; only an
// error that may mean a lack of links leads to the move, so a name already taken is reported
// straight away.
PlaceResult PlaceWithoutReplacing(const std::string& source, const char* target) {
  const std::wstring from = WidePath(source.c_str());
  const std::wstring to = WidePath(target);
  if (from.empty() || to.empty()) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return PlaceResult::kFailed;
  }
  const std::string named(target);
  NoteDiskChange({DiskChange::kPlace, -1, &named, 0, nullptr, 0});
  // A link is made or refused in one step by the file system itself, also
  // between two machines (or two Wine servers) that meet on one share.
  if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) {
    ::DeleteFileW(from.c_str());
    return PlaceResult::kPlaced;
  }
  DWORD error = ::GetLastError();
  if (MeansNoLinks(error)) {
    // Without MOVEFILE_REPLACE_EXISTING the move also refuses a target that exists, and without
    // MOVEFILE_COPY_ALLOWED it stays within one volume. The write-through flag makes it return
    // only once the move has reached the disk.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return PlaceResult::kPlaced;
    error = ::GetLastError();
  }
  ::SetLastError(error);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return PlaceResult::kNameTaken;
  if (error == ERROR_FILE_NOT_FOUND) return PlaceResult::kSourceGone;
  return PlaceResult::kFailed;
}

bool RemoveFile(const std::string& path) {
  NoteDiskChange({DiskChange::kRemove, -1, &path, 0, nullptr, 0});
  const std::wstring wide = WidePath(path.c_str());
  return !wide.empty() && ::DeleteFileW(wide.c_str()) != FALSE;
}

void ForEachMatchingName(const std::string& directory, const char* pattern,
                         void (*visit)(const std::string&, void*), void* context) {
  // The wide form is used only to measure the path; one of MAX_PATH characters or more brings no
  // visits. `directory` must be empty or end in a separator, since pattern and names are appended
  // directly.
  const std::wstring wide = WidePath((directory + pattern).c_str());
  if (wide.empty()) return;
  WIN32_FIND_DATAA data;
  // The narrow search keeps the names in the code page the rest of the paths are in.
  ScopedFindHandle search(wide.size() < MAX_PATH ? ::FindFirstFileA((directory + pattern).c_str(), &data)
                                                 : INVALID_HANDLE_VALUE);
  if (!search.IsValid()) return;
  // FindFirstFileA has already delivered the first match, so it is handled before the next one is
  // asked for.
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(directory + data.cFileName, context);
  } while (::FindNextFileA(search.Get(), &data));
}

unsigned long CurrentProcessId() { return ::GetCurrentProcessId(); }

uint32_t NextUniqueNumber() {
  static volatile LONG counter = 0;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  const uint32_t count = static_cast<uint32_t>(::InterlockedIncrement(&counter));
  // The counter separates calls, and the process and thread ids separate callers that read the
  // same clock value. InterlockedIncrement returns the new value, so the first count is 1.
  return (static_cast<uint32_t>(now.QuadPart) * 2654435761u) ^ (count * 40503u) ^
         (static_cast<uint32_t>(::GetCurrentProcessId()) << 16) ^ ::GetCurrentThreadId();
}

// Counts from the system's start and usually advances in steps of 10 to 16 ms, so a short wait may
// measure as 0.
uint64_t NowMilliseconds() { return ::GetTickCount64(); }

// Rounds 0 to 63 offer the processor to another ready thread and return at once if there is none.
// Later rounds sleep, for 1 ms or up to the next timer tick, so that a long wait does not keep a
// core busy.
void PauseRound(int round) {
  if (round < kYieldingRounds) {
    ::SwitchToThread();
  } else {
    ::Sleep(kPauseMilliseconds);
  }
}

}  // namespace vantor
