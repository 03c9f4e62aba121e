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

enum class TargetKind { kMissing, kFile, kReadOnlyFile, kDirectory };
TargetKind InspectTarget(const char* path);

enum class CreateResult {
  kCreated,
  kNameTaken,  // something of that name exists
  kNotHere,    // the directory takes no new file of that name (no access, name too long)
  kFailed,
};
// Creates `path`, which must not exist yet, for writing bytes as they are.
CreateResult CreateNewFile(const std::string& path, FilePtr* file);

// Opens `path` for writing bytes as they are, creating or emptying it.
FilePtr OpenForRewriting(const char* path);

// Takes the read-only attribute (POSIX: the lack of any write permission
// bit) from an existing file; true when it had it and no longer has it.
bool MakeWritable(const char* path);
// Gives the file the read-only attribute again (POSIX: no write bits).
void MakeReadOnly(const char* path);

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
