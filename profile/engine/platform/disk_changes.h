// What the engine is about to change on the disk, seen by an observer that
// a test sets: a save must leave the old content or the new one, whole,
// after a kill before any of these calls, or after a power loss that keeps
// any part of what was not flushed. The library itself sets none.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vantor {

enum class DiskChange {
  kWrite,      // `count` bytes from `bytes` at `offset` of `file`
  kSetLength,  // `file` gets the length `offset`
  kFlush,      // what was written to `file` reaches the disk
  kCreate,     // `path` is made, or emptied when it is there
  kRemove,     // `path` goes
  kPlace,      // a made file gets the name `path` (reaches the disk with the file's next flush)
};

struct DiskChangeCall {
  DiskChange change;
  intptr_t file;
  const std::string* path;
  uint64_t offset;
  const char* bytes;
  size_t count;
};

using DiskChangeObserver = void (*)(const DiskChangeCall& call, void* context);

// Sets the observer called before every such change (nullptr: none).
void ObserveDiskChanges(DiskChangeObserver observer, void* context);

// Called by the file-system layer before each change: one load when no
// observer is set.
void NoteDiskChange(const DiskChangeCall& call);

}  // namespace vantor
