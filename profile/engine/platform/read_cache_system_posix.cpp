/*
 * Gives a cache of file reads its POSIX side: keys, stamps, a test for local disks, a clock, an
 * off switch and a lock. Stamps taken by path and from an open descriptor go through one
 * conversion, so comparing them tells whether both describe the same state of one file. File times
 * and the current time share one tick scale.
 */
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include "profile/engine/platform/read_cache_system.h"

namespace vantor {
namespace {

constexpr int64_t kNanosecondsPerTick = 100;
// Network file systems, by the magic numbers of statfs.
constexpr unsigned long kNetworkFileSystems[] = {0x6969 /* NFS */, 0x517B /* SMB */, 0xFF534D42 /* CIFS */,
                                                 0xFE534D42 /* SMB2 */, 0x65735546 /* FUSE */};
constexpr char kSwitchVariable[] = "VANTOR_PROFILE_CACHE";
constexpr char kSwitchedOff[] = "0";

pthread_mutex_t cacheLock = PTHREAD_MUTEX_INITIALIZER;

int64_t Ticks(const struct timespec& time) {
  // Rounds down to whole ticks: 250 ns past the second adds 2.
  return static_cast<int64_t>(time.tv_sec) * kStampTicksPerSecond + time.tv_nsec / kNanosecondsPerTick;
}

}  // namespace

// The device and inode number are part of the stamp, so a path as given
// (relative ones too) names the file it leads to.
bool MakeCacheKey(const char* path, char* key, size_t capacity) {
  const size_t length = strlen(path);
  // The NUL needs a byte too, so a capacity of 8 takes at most 7 characters.
  if (length == 0 || length >= capacity) return false;
  memcpy(key, path, length + 1);
  return true;
}

namespace {

void TakeStatus(const struct stat& status, FileStamp* stamp) {
  stamp->size = static_cast<uint64_t>(status.st_size);
  stamp->writeTime = Ticks(status.st_mtim);
  stamp->changeTime = Ticks(status.st_ctim);
  stamp->device = static_cast<uint64_t>(status.st_dev);
  stamp->number = static_cast<uint64_t>(status.st_ino);
  stamp->attributes = static_cast<uint32_t>(status.st_mode);
  stamp->isPlainFile = S_ISREG(status.st_mode);
}

}  // namespace

bool QueryFileStamp(const char* key, FileStamp* stamp) {
  struct stat status;
  if (stat(key, &status) != 0) return false;
  TakeStatus(status, stamp);
  return true;
}

bool OpenFileMatchesStamp(intptr_t file, const FileStamp& stamp) {
  struct stat status;
  // Asks the descriptor, not the path: a file renamed into place since the stamp was taken shows
  // another inode.
  if (fstat(static_cast<int>(file), &status) != 0) return false;
  FileStamp opened;
  TakeStatus(status, &opened);
  return opened == stamp;
}

bool IsOnLocalFileSystem(intptr_t file) {
  struct statfs status;
  // A file system that cannot be asked counts as not local.
  if (fstatfs(static_cast<int>(file), &status) != 0) return false;
  for (const unsigned long type : kNetworkFileSystems) {
    if (static_cast<unsigned long>(status.f_type) == type) return false;
  }
  return true;
}

int64_t CurrentStampTime() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Ticks(now);
}

bool ReadCacheSwitchedOff() {
  const char* value = getenv(kSwitchVariable);
  // Unset, empty or "00" all give false.
  return value != nullptr && strcmp(value, kSwitchedOff) == 0;
}

// Not recursive: a thread holding the lock must not take it again.
void LockReadCache() { pthread_mutex_lock(&cacheLock); }
void UnlockReadCache() { pthread_mutex_unlock(&cacheLock); }

}  // namespace vantor
