// The few file-system operations the profile engine makes: Win32 calls on
// Windows, POSIX calls for the native build.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>

namespace vantor {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// True when `path` names an existing entry that is not a directory, and for
// a name too long for the system's calls: such a file may be there, so it
// reads as one that cannot be opened and no write takes it for absent.
bool FileExists(const char* path);

enum class ReadOpen {
  kOpened,
  kAbsent,   // the system reports that nothing of that name exists
  kRefused,  // anything else, also a device or other file that is not on a disk
};

// Opens an existing disk file for reading in text mode. On Windows the file
// is shared for reading, writing and deleting, so that a reader never blocks
// a save. A device ("COM1", "aux.ini") is closed again before anything is
// read from it, since a read could wait on it for ever.
FilePtr OpenForTextReading(const char* path, ReadOpen* outcome);
FilePtr OpenForTextReading(const char* path);

// Text mode on Windows ends a file at its first Ctrl-Z; true when bytes
// follow that mark (a rewrite from what was read would lose them), or when
// the file cannot be scanned. Always false where text mode has no such mark.
bool HasTextAfterEndMark(const char* path);

enum class TargetKind { kMissing, kFile, kReadOnlyFile, kDirectory };
TargetKind InspectTarget(const char* path);

enum class CreateResult {
  kCreated,
  kNameTaken,  // something of that name exists
  kNotHere,    // the directory takes no new file of that name (no access, name too long)
  kFailed,
};
// Creates `path`, which must not exist yet, for writing in text mode.
CreateResult CreateNewTextFile(const std::string& path, FilePtr* file);

// Opens `path` for writing in text mode, creating or emptying it.
FilePtr OpenForTextRewriting(const char* path);

// Flushes the stream, then the system's buffers to the disk.
bool CommitToDisk(FILE* file);

// Closes the stream; false when what was buffered could not be written.
bool CloseFile(FilePtr file);

// Gives `target` the attributes (Windows) or permission bits (POSIX) of
// `source`; nothing to do when `source` does not exist.
bool CopyAttributes(const char* source, const char* target);

// Puts `source` in place of `target` in one step, replacing it.
bool MoveOver(const char* source, const char* target);

bool RemoveFile(const char* path);

unsigned long CurrentProcessId();

}  // namespace vantor
