// Files for the profile engine tests: fixture copies into a test's temporary
// directory (support/temp_directory.h), and the bytes on disk.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>

#include "profile/engine/platform/read_cache_system.h"
#include "support/temp_directory.h"

namespace vantor::test {

std::string FixturePath(const std::string& name);
// Copies a fixture into `dir`; the copy's path.
std::string CopyFixture(const support::TempDirectory& dir, const std::string& name);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// What a text written with line feeds looks like on disk (CR LF on Windows).
std::string OnDisk(const std::string& text);
// The names of the directory's entries, sorted.
std::string ListDirectory(const support::TempDirectory& dir);
// Gives the file the read-only attribute (POSIX: takes the owner's write
// bit), or takes it away.
void SetReadOnly(const std::string& path, bool readOnly);

// While this lives the read cache takes files written just now: its clock
// runs an hour ahead. The cache is emptied at both ends.
class ReadCacheClockAhead {
 public:
  ReadCacheClockAhead();
  ~ReadCacheClockAhead();
  ReadCacheClockAhead(const ReadCacheClockAhead&) = delete;
  ReadCacheClockAhead& operator=(const ReadCacheClockAhead&) = delete;
};

// The cache's stamp of `path` (its attribute query); fails the test when
// the file cannot be stamped.
FileStamp StampOf(const std::string& path);

// Returns once a change made now gets a later change time than `path` has.
// With the cache's clock ahead, a copy may be taken within the tick of the
// file's last change; a test that changes the file again waits for this
// first, as the cache's age rule makes every real change do.
void WaitForLaterChangeTime(const std::string& path);

// A differential test's use of the read cache: none (every read from the
// disk, since the files are just written), or copies of every file (the
// clock ahead), with a wait before each rewrite of a file that exists.
class CacheUse {
 public:
  explicit CacheUse(bool copies);
  ~CacheUse();
  CacheUse(const CacheUse&) = delete;
  CacheUse& operator=(const CacheUse&) = delete;

  void BeforeWrite(const std::string& path) const;
  // Reads answered from copies since the start.
  uint64_t Hits() const;

 private:
  bool copies_;
  uint64_t startHits_ = 0;
};

}  // namespace vantor::test
