// What the profile read cache asks of the system: the name a file is kept
// under, the attributes that prove a file unchanged (taken with one call,
// without opening the file), the check that an open file is the one
// stamped, the clock those attributes are kept in, the host's switch, and
// the lock around the cache's table. Win32 calls on Windows, POSIX calls for
// the native build.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vantor {

// Times are in ticks of 100 ns (on Windows since 1601, elsewhere since 1970).
constexpr int64_t kStampTicksPerSecond = 10000000;

// What the file system says of a file at one moment. Two stamps of one name
// that agree mean the same content: the change time moves on every write,
// rename into place and attribute change, and no ordinary call sets it.
struct FileStamp {
  uint64_t size = 0;
  int64_t writeTime = 0;
  int64_t changeTime = 0;  // 0 where the file system keeps none
  // When the file was made (Windows): another file that a name comes to
  // stand for has its own, though its size and other times may match.
  int64_t creationTime = 0;
  // Which file it is, where the one query gives it with the rest: the
  // device and inode numbers (POSIX); on Windows the file's index on its
  // volume (Windows 10 version 1709 and later; the volume is not given), 0
  // where the system answers only the attributes query.
  uint64_t device = 0;
  uint64_t number = 0;
  uint32_t attributes = 0;
  bool isPlainFile = false;  // not a directory, device or other special entry

  bool operator==(const FileStamp& other) const {
    return size == other.size && writeTime == other.writeTime && changeTime == other.changeTime &&
           creationTime == other.creationTime && device == other.device && number == other.number &&
           attributes == other.attributes && isPlainFile == other.isPlainFile;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The longest name the cache keeps a file under, terminator included.
constexpr size_t kCacheKeyCapacity = 260;

// The name the cache keeps `path` under in `key` (the full path on Windows,
// where a relative path follows the current directory); false for names the
// cache leaves to the disk (patterns, streams, devices, the raw name space,
// names too long for the key).
bool MakeCacheKey(const char* path, char* key, size_t capacity);

// The stamp of the file named by a key, from one call that does not open it;
// false when the system cannot tell.
bool QueryFileStamp(const char* key, FileStamp* stamp);

// True when the file open as `file` (a BulkFile's handle) has the stamp
// `stamp`, its identity too where the stamp carries one: the bytes read
// through it are those of the stamped file, whatever its name came to stand
// for meanwhile.
bool OpenFileMatchesStamp(intptr_t file, const FileStamp& stamp);

// False where the file open as `file` lies on a network file system: its
// client may answer the attribute query from a cache of its own for seconds
// after another machine's change. Asked of the open file, so that a share
// reached through a local name counts as what it is.
bool IsOnLocalFileSystem(intptr_t file);

// The present, on the clock of FileStamp::changeTime.
int64_t CurrentStampTime();

// True when the host has turned the cache off: the environment variable
// VANTOR_PROFILE_CACHE holds "0". Asked on every read, so that a host may
// switch at any time.
bool ReadCacheSwitchedOff();

// The cache's one lock, process-wide, ready before any constructor runs and
// never destroyed; for short table work only.
void LockReadCache();
void UnlockReadCache();

class ReadCacheGuard {
 public:
  ReadCacheGuard() { LockReadCache(); }
  ~ReadCacheGuard() { UnlockReadCache(); }
  ReadCacheGuard(const ReadCacheGuard&) = delete;
  ReadCacheGuard& operator=(const ReadCacheGuard&) = delete;
};

}  // namespace vantor
