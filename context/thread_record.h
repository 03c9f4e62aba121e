// A worker's record, shared by its creator, the worker thread and the
// ThreadTable, and the counted reference that owns it.
#pragma once

#include <windows.h>

#include <atomic>

#include "context/context_window.h"
#include "core/counted_ref.h"
#include "core/scoped_handle.h"

namespace vantor {

enum class WorkerStart : LONG {
  kStarting,   // the worker is still making its window
  kRunning,    // the worker committed; the creator takes it
  kAbandoned,  // the creator gave up; the worker takes its window down and ends
};

// Shared by the creator, the worker and the destroyer. The worker holds a
// reference until it ends, the ThreadTable entry another; whoever drops the
// last one frees it, so a worker that signals late, outlives the stop wait or
// stopped itself never touches a released record. The thread handle closes
// with the record, so that every destroy may wait on it.
struct ThreadRecord {
  ScopedHandle startEvent;  // open only while the creator waits for the worker
  HINSTANCE module = nullptr;
  ScopedHandle thread;
  DWORD threadId = 0;
  MessageHandler handler = nullptr;  // attached by the worker before its window exists
  HWND window = nullptr;             // the worker's window, set before it commits
  std::atomic<WorkerStart> start{WorkerStart::kStarting};
  std::atomic<bool> stopRequested{false};  // set on the worker by the stop it was sent, in queue order
  // Set by the first destroy: the ThreadTable entry stays until a destroy or
  // the sweep of the next creation sees the thread handle signalled, so that
  // every destroy waits on it.
  std::atomic<bool> stopping{false};
  std::atomic<bool> priorityRaised{false};
  std::atomic<int> priorityBeforeStop{THREAD_PRIORITY_NORMAL};  // written once, by the destroy that raised it
  std::atomic<LONG> references{1};  // a new record: the one reference of its creator
};

// One counted reference to a ThreadRecord; the last one frees the record.
using ThreadRecordRef = CountedRef<ThreadRecord>;

}  // namespace vantor
