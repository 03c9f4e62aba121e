// The registry that names contexts: ThreadTable (worker thread id to its
// ThreadRecord), WindowTable (context thread id to its window) and
// InstanceTable (caller's instance value to a thread id), all under
// ContextLock. Each operation takes the lock for its table work only.
// No entry is ever replaced, and no table holds a key or value of 0.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "context/thread_record.h"

namespace vantor {

// The context window of a thread, or 0.
HWND LookupWindow(DWORD threadId);

// Adds threadId -> window unless the thread already has an entry. False only
// when the entry could not be stored.
bool AddWindowEntry(DWORD threadId, HWND window);
// Removes the thread's entry, and the bindings made to that context, if it
// still names this window.
void RemoveWindowEntry(DWORD threadId, HWND window);

// Enters a started worker in the ThreadTable and the WindowTable under one
// hold of the lock; an existing WindowTable entry stays. True when the record
// is now in the ThreadTable, which then holds the given reference; otherwise
// nothing was added and `record` keeps it.
bool AddWorkerEntries(DWORD threadId, ThreadRecordRef& record, HWND window);
// Removes a worker's ThreadTable and WindowTable entries and its instance
// bindings under one hold of the lock and gives back the entry's reference,
// empty when the id names no worker.
ThreadRecordRef TakeWorkerEntries(DWORD threadId);
// For a worker stopping itself: removes its WindowTable entry and bindings but
// keeps its ThreadTable entry; the record, which the entry keeps, or null.
ThreadRecord* DetachWorkerContext(DWORD threadId);
// Removes the ThreadTable entry if it still holds this record and gives back
// its reference, empty when it did not.
ThreadRecordRef TakeStoppedWorkerEntry(DWORD threadId, const ThreadRecord* record);

// Binds an instance once; false for instance 0, a bound instance or no memory.
bool BindInstance(uint32_t instance, DWORD threadId);
// The context window of the thread an instance is bound to, or 0. A binding
// made to a context goes with it: it never reaches a later context under the
// same thread id.
HWND LookupInstanceWindow(uint32_t instance);

}  // namespace vantor
