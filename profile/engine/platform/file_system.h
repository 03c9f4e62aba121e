// The few file-system operations the profile engine makes: Win32 calls on
// Windows, POSIX calls for the native build.
#pragma once

#include <stdio.h>

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "profile/engine/platform/platform_handle.h"

namespace vantor {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// True when `path` names an existing entry that is not a directory, and for
// a name too long for the system's calls: such a file may be there, so it
// reads as one that cannot be opened and no write takes it for absent.
bool FileExists(const char* path);

// Takes the read-only attribute (POSIX: the lack of any write permission
// bit) from an existing file; true when it had it and no longer has it.
bool MakeWritable(const char* path);
// Gives the file the read-only attribute again (POSIX: no write bits).
void MakeReadOnly(const char* path);

// ---- The locked save (write_lock.cpp, file_saver.cpp) -----------------------
// Every path below may be of any length: the Windows side reaches long ones
// through the "\\?\" form of the wide calls.

// The system's code of the last failure (GetLastError, errno) and setting it.
uint32_t LastSystemError();
void SetLastSystemError(uint32_t code);

// The codes the writer reports for its own refusals, in the system's terms.
struct WriteErrors {
  uint32_t invalidData;  // a name or value that would not read back, a file that cannot be written back whole
  uint32_t timeout;      // the writer lock's bound ran out
  uint32_t diskFull;
  uint32_t accessDenied;  // not a disk file (a device), or no place for a journal
  uint32_t notFound;      // the key or section to remove is not there
  uint32_t notSupported;  // a change that would leave the file empty
  uint32_t invalidParameter;
  uint32_t outOfMemory;
};
const WriteErrors& SystemWriteErrors();

enum class UpdateOpen { kOpened, kAbsent, kFailed };
// Opens an existing disk file for reading and writing, shared with every
// other opener (readers, writers, deleters): the last error tells a failure.
UpdateOpen OpenForUpdate(const char* path, ScopedPlatformHandle* file);

// Which file a handle or a path names, from two cheap queries: the file's
// index on its volume, and a second value that tells apart files of one
// index on two volumes when both are taken at one time (Windows: its
// creation time, which Wine moves with each write; POSIX: its device
// number). The volume's serial number would do as well, but its query costs
// a call of Wine's mount manager, more than the rest of a small write.
struct FileId {
  uint64_t index = 0;
  uint64_t stamp = 0;
  bool operator==(const FileId& other) const { return index == other.index && stamp == other.stamp; }
};
bool IdOfFile(intptr_t file, FileId* id);
// True when `path` names the file `id` now (false when it names another file or none).
bool PathNamesFile(const char* path, const FileId& id);
// The serial number of the file's volume (POSIX: its device number).
bool VolumeOfFile(intptr_t file, uint64_t* volume);
// How many names (hard links) the file has.
bool LinkCountOfFile(intptr_t file, uint32_t* links);

// What any write of the file changes: its length, its write and change times.
struct WriteStamp {
  uint64_t length = 0;
  int64_t written = 0;
  int64_t changed = 0;
  bool operator==(const WriteStamp& other) const {
    return length == other.length && written == other.written && changed == other.changed;
  }
};
bool WriteStampOfFile(intptr_t file, WriteStamp* stamp);

// Byte-range locks, never waiting: false when another holder's lock
// conflicts (or the system refuses). They vanish with the handle.
bool TryLockBytes(intptr_t file, uint64_t offset, uint64_t length, bool exclusive);
void UnlockBytes(intptr_t file, uint64_t offset, uint64_t length);

// Reads and writes at an offset, all or nothing (false, with the last error).
// They move the handle's position: a handle is used by one thread at a time.
bool ReadAt(intptr_t file, uint64_t offset, char* bytes, size_t count, size_t* got);
bool WriteAt(intptr_t file, uint64_t offset, const char* bytes, size_t count);
bool SetFileLength(intptr_t file, uint64_t length);
bool FileLength(intptr_t file, uint64_t* length);
// The file's data reaches the disk.
bool FlushFile(intptr_t file);

// The directory part of `path` with its separator ("" for a bare name).
std::string DirectoryOf(const char* path);
// A directory of the user's where the library may keep journals (made when
// missing), with its separator; empty when there is none.
std::string LocalJournalDirectory();

enum class CreateResult { kCreated, kNameTaken, kFailed };
// Creates a new file `path` for reading and writing, shared for reading and
// writing but not for deleting, so that no one removes it while it is open.
CreateResult CreateExclusive(const std::string& path, ScopedPlatformHandle* file);
// Creates or empties `path` for writing.
bool CreateOrTruncate(const std::string& path, ScopedPlatformHandle* file);
// Opens an existing file for reading.
bool OpenForReading(const std::string& path, ScopedPlatformHandle* file);

enum class PlaceResult { kPlaced, kNameTaken, kSourceGone, kFailed };
// Gives the file `source` the name `target` only if nothing has that name: a
// hard link (then `source` is removed) where the file system makes them,
// else a rename that refuses to replace.
PlaceResult PlaceWithoutReplacing(const std::string& source, const char* target);

bool RemoveFile(const std::string& path);
// Calls `visit` with the path of every entry of `directory` (with its
// separator) whose name matches `pattern` ('*' for any text).
template <typename Visit>
void ForEachMatching(const std::string& directory, const char* pattern, Visit visit);
// The same, untemplated.
void ForEachMatchingName(const std::string& directory, const char* pattern,
                         void (*visit)(const std::string&, void*), void* context);

unsigned long CurrentProcessId();
// A number that differs between calls and processes (names, reader slots).
uint32_t NextUniqueNumber();
uint64_t NowMilliseconds();
// Backs off: yields for the first rounds, then sleeps a millisecond.
void PauseRound(int round);

template <typename Visit>
void ForEachMatching(const std::string& directory, const char* pattern, Visit visit) {
  ForEachMatchingName(
      directory, pattern,
      [](const std::string& path, void* context) { (*static_cast<Visit*>(context))(path); }, &visit);
}

}  // namespace vantor
