// Locks for callers: a critical section behind an opaque handle.
#pragma once

#include "exports/vantor.h"

namespace vantor {

// A new lock into *lockOut (non-null), or null when no memory was left.
void CreateLock(VantorLockHandle* lockOut);
// The lock, which no thread holds, and its memory go. `lock` is non-null, as
// for the other two.
void DeleteLock(VantorLockHandle lock);
void EnterLock(VantorLockHandle lock);
void LeaveLock(VantorLockHandle lock);

}  // namespace vantor
