/*
 * Carries out the profile engine's file work with POSIX calls: opening and creating files, reading
 * and writing at offsets, locking byte ranges, and telling, placing and removing files. Handles
 * travel as intptr_t and are cast back to descriptors, while a ScopedPlatformHandle owns each one
 * that is opened here. Failures come back as a result value with the reason left in errno, so
 * LastSystemError must be asked before another call overwrites it. Writes, length changes,
 * flushes, truncating creation, placement and removal are announced through NoteDiskChange before
 * the system call is made.
 */
#include "profile/engine/platform/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "profile/engine/platform/disk_changes.h"
#include "profile/engine/platform/platform_handle.h"

namespace vantor {

void PlatformHandleTraits::Close(Value handle) { close(static_cast<int>(handle)); }

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as fopen does
// A file counts as read-only when none of the three bits is set: 0444 does, 0464 does not.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;
constexpr int kYieldingRounds = 64;
constexpr long kPauseNanoseconds = 1000000;

}  // namespace

bool FileExists(const char* path) {
  struct stat status;
  return path != nullptr && stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

// True only when this call turned a read-only file into a writable one; a missing file, a
// directory and a file with any write bit give false. Only the owner's bit is added, so 0444
// becomes 0644, and MakeReadOnly afterwards brings back exactly 0444.
bool MakeWritable(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0 || S_ISDIR(status.st_mode) || (status.st_mode & kAnyWriteBit) != 0)
    return false;
  return chmod(path, (status.st_mode & kPermissionBits) | S_IWUSR) == 0;
}

void MakeReadOnly(const char* path) {
  struct stat status;
  if (stat(path, &status) == 0) chmod(path, status.st_mode & kPermissionBits & ~kAnyWriteBit);
}

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
void SetLastSystemError(uint32_t code) { errno = static_cast<int>(code); }

const WriteErrors& SystemWriteErrors() {
  // Filled by position, so the order must stay that of WriteErrors' members; the Windows table
  // lists its counterparts in the same order.
  static const WriteErrors errors = {EILSEQ, ETIMEDOUT, ENOSPC, EACCES, ENOENT, ENOTSUP, EINVAL, ENOMEM};
  return errors;
}

// Opens an existing file and never creates one. `*file` changes only on success; on the other
// paths `opened` closes the descriptor.
UpdateOpen OpenForUpdate(const char* path, ScopedPlatformHandle* file) {
  // Without blocking: a FIFO would wait for a reader.
  ScopedPlatformHandle opened(open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK));
  // Only ENOENT means there is no file; a refused permission, for instance, must not look like
  // absence.
  if (!opened.IsValid()) return errno == ENOENT ? UpdateOpen::kAbsent : UpdateOpen::kFailed;
  const int descriptor = static_cast<int>(opened.Get());
  struct stat status;
  // The flags are read first so that F_SETFL takes away O_NONBLOCK alone and keeps the other
  // status flags.
  const int flags = fcntl(descriptor, F_GETFL);
  // The permission bits stand for the read-only attribute, also for root.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & kAnyWriteBit) == 0 ||
      flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    errno = EACCES;
    return UpdateOpen::kFailed;
  }
  *file = std::move(opened);
  return UpdateOpen::kOpened;
}

// Device and inode number together name a file. The inode number cannot pass to another file while
// this descriptor is open, but it can after the file is gone.
bool IdOfFile(intptr_t file, FileId* id) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return false;
  id->index = static_cast<uint64_t>(status.st_ino);
  id->stamp = static_cast<uint64_t>(status.st_dev);
  return true;
}

// Tells whether the path still leads to the file that IdOfFile described; false once the name is
// gone or stands for a replacement. Symbolic links are followed.
bool PathNamesFile(const char* path, const FileId& id) {
  struct stat status;
  return stat(path, &status) == 0 && static_cast<uint64_t>(status.st_dev) == id.stamp &&
         static_cast<uint64_t>(status.st_ino) == id.index;
}

bool VolumeOfFile(intptr_t file, uint64_t* volume) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return false;
  *volume = static_cast<uint64_t>(status.st_dev);
  return true;
}

// More than 1 means that other names share the content; 0 means that the last name was removed
// while the file is open.
bool LinkCountOfFile(intptr_t file, uint32_t* links) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return false;
  *links = static_cast<uint32_t>(status.st_nlink);
  return true;
}

bool WriteStampOfFile(intptr_t file, WriteStamp* stamp) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return false;
  stamp->length = static_cast<uint64_t>(status.st_size);
  // Nanoseconds in one number: 2 s and 5 ns give 2000000005. The cast comes before the product so
  // that it is computed in 64 bits.
  stamp->written = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  stamp->changed = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  return true;
}

// Locks of the open file description: every open of the file meets them,
// also in this process, and they go with the last descriptor.
bool TryLockBytes(intptr_t file, uint64_t offset, uint64_t length, bool exclusive) {
  // Zeroed because the open file description locks demand an l_pid of 0.
  struct flock range = {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  // F_OFD_SETLK does not wait: a conflicting lock gives false at once, and a caller that wants to
  // wait has to try again.
  return fcntl(static_cast<int>(file), F_OFD_SETLK, &range) == 0;
}

void UnlockBytes(intptr_t file, uint64_t offset, uint64_t length) {
  struct flock range = {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  fcntl(static_cast<int>(file), F_OFD_SETLK, &range);
}

// The end of the file is no failure: asked for 100 bytes at offset 950 of a 1000 byte file, it
// returns true with `*got` at 50. Callers must compare `*got` with `count`.
bool ReadAt(intptr_t file, uint64_t offset, char* bytes, size_t count, size_t* got) {
  *got = 0;
  while (*got < count) {
    const ssize_t read =
        pread(static_cast<int>(file), bytes + *got, count - *got, static_cast<off_t>(offset + *got));
    // A signal came before any byte was moved, so the same range is asked for again.
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) return true;
    *got += static_cast<size_t>(read);
  }
  return true;
}

bool WriteAt(intptr_t file, uint64_t offset, const char* bytes, size_t count) {
  // Announced once with the whole range, before the first byte; a failure later in the loop can
  // leave a part written.
  NoteDiskChange({DiskChange::kWrite, file, nullptr, offset, bytes, count});
  while (count > 0) {
    const ssize_t written = pwrite(static_cast<int>(file), bytes, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A result of 0 sets no errno, so one is supplied; otherwise the caller would read a stale
      // reason.
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}

bool SetFileLength(intptr_t file, uint64_t length) {
  // The new length travels in the place that holds the offset for a write.
  NoteDiskChange({DiskChange::kSetLength, file, nullptr, length, nullptr, 0});
  return ftruncate(static_cast<int>(file), static_cast<off_t>(length)) == 0;
}

bool FileLength(intptr_t file, uint64_t* length) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) return false;
  *length = static_cast<uint64_t>(status.st_size);
  return true;
}

bool FlushFile(intptr_t file) {
  NoteDiskChange({DiskChange::kFlush, file, nullptr, 0, nullptr, 0});
  return fsync(static_cast<int>(file)) == 0;
}

// The slash is kept so that a name can be appended directly: "/a/b.ini" gives "/a/". A bare
// "b.ini" gives an empty string, which ForEachMatchingName takes as the current directory.
std::string DirectoryOf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash == nullptr ? std::string() : std::string(path, slash + 1);
}

std::string LocalJournalDirectory() {
  const char* base = getenv("TMPDIR");
  // With TMPDIR at "/var/tmp" and user 1000 this is "/var/tmp/vantor-1000/"; an empty TMPDIR
  // counts as unset.
  std::string directory = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vantor-" +
                          std::to_string(static_cast<unsigned long>(getuid())) + "/";
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return directory;
}

CreateResult CreateExclusive(const std::string& path, ScopedPlatformHandle* file) {
  // O_EXCL makes the test for the name and the creation one step, so only one of two competing
  // processes gets the file.
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (descriptor == -1) return errno == EEXIST ? CreateResult::kNameTaken : CreateResult::kFailed;
  file->Reset(descriptor);
  return CreateResult::kCreated;
}

bool CreateOrTruncate(const std::string& path, ScopedPlatformHandle* file) {
  NoteDiskChange({DiskChange::kCreate, -1, &path, 0, nullptr, 0});
  // The mode 0600 applies only when the file is made here; an existing file is emptied and keeps
  // its own mode.
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor == -1) return false;
  file->Reset(descriptor);
  return true;
}

bool OpenForReading(const std::string& path, ScopedPlatformHandle* file) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor == -1) return false;
  file->Reset(descriptor);
  return true;
}

PlaceResult PlaceWithoutReplacing(const std::string& source, const char* target) {
  const std::string named(target);
  NoteDiskChange({DiskChange::kPlace, -1, &named, 0, nullptr, 0});
  // link refuses an existing target in one step, where rename would replace it. For a moment both
  // names stand for the file.
  if (link(source.c_str(), target) == 0) {
    unlink(source.c_str());
    return PlaceResult::kPlaced;
  }
  if (errno == EEXIST) return PlaceResult::kNameTaken;
  if (errno == ENOENT) return PlaceResult::kSourceGone;
  return PlaceResult::kFailed;
}

bool RemoveFile(const std::string& path) {
  NoteDiskChange({DiskChange::kRemove, -1, &path, 0, nullptr, 0});
  return unlink(path.c_str()) == 0;
}

void ForEachMatchingName(const std::string& directory, const char* pattern,
                         void (*visit)(const std::string&, void*), void* context) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    // FNM_PERIOD keeps a leading wildcard from matching a leading dot, so "*" does not bring up
    // "." and "..". The name is appended as it is, so a directory that is not empty must end in a
    // slash.
    if (fnmatch(pattern, entry->d_name, FNM_PERIOD) == 0) visit(directory + entry->d_name, context);
  }
  closedir(listing);
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

uint32_t NextUniqueNumber() {
  static std::atomic<uint32_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The counter separates calls within the process, the process id separates processes, and the
  // clock and a stack address add variation. Both multipliers are odd, so different inputs stay
  // different modulo 2^32. Repeats are unlikely, not impossible.
  return (static_cast<uint32_t>(now.tv_nsec) * 2654435761u) ^ (counter.fetch_add(1) * 40503u) ^
         (static_cast<uint32_t>(getpid()) << 16) ^
         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&now) >> 4);
}

// Runs on the monotonic clock, so only differences mean something, and setting the system time
// does not disturb them. 5 s and 250000000 ns give 5250.
uint64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
}

// `round` is the caller's count of attempts: 0 to 63 just yield the processor, and from 64 on each
// call sleeps about 1 ms. A signal may cut the sleep short, which only brings the next attempt
// forward.
void PauseRound(int round) {
  if (round < kYieldingRounds) {
    sched_yield();
  } else {
    const timespec pause{0, kPauseNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace vantor
