// A thread named for good: a thread id is reused once its thread has ended,
// but a later thread under the same id starts later, so the id together with
// the thread's creation time names one thread.
#pragma once

#include <windows.h>

#include <stdint.h>

namespace vantor {

// A thread's creation time; kNoThread for a thread that has ended or never was.
using ThreadStamp = uint64_t;
constexpr ThreadStamp kNoThread = 0;

ThreadStamp CurrentThreadStamp();
// The stamp of the thread that runs under this id now.
ThreadStamp ThreadStampOf(DWORD threadId);

}  // namespace vantor
