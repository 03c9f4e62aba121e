// The registry that names contexts: ThreadTable (worker thread id to its
// ThreadRecord), WindowTable (context thread id to its window) and
// InstanceTable (caller's instance value to a thread), all under
// ContextLock. Each operation takes the lock for its table work only.
// No table holds a key or value of 0. A thread id names one thread only while
// that thread runs: an entry left by a thread that ended gives way to a new
// thread under the same id, and a binding reaches only the thread it was made
// to.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "context/thread_record.h"

namespace vantor {

// The context window of a thread, or 0.
HWND LookupWindow(DWORD threadId);

// Enters the main context's window for the calling thread. A worker that
// starts the library keeps its own entry; an entry under the id that another
// thread left behind as it ended is replaced. False only when the entry could
// not be stored.
bool AddMainContextEntry(DWORD threadId, HWND window);
// Removes the thread's entry if it still names this window. Bindings stay:
// they outlive a context while its thread runs.
void RemoveWindowEntry(DWORD threadId, HWND window);

// Enters a started worker in the ThreadTable and the WindowTable under one
// hold of the lock. The worker is a new thread, so entries under its id are
// an ended thread's: they are replaced, and a ThreadTable entry's reference
// is handed back in `displaced`. True when the record is now in the
// ThreadTable, which then holds the given reference; otherwise nothing was
// added and `record` keeps it.
bool AddWorkerEntries(DWORD threadId, ThreadRecordRef& record, HWND window, ThreadRecordRef& displaced);
// Begins a worker's stop: removes its WindowTable entry and the bindings to
// its thread, marks it stopping and gives a new reference to it, empty when
// the id names no worker. Its ThreadTable entry stays until the thread has
// ended, so that every destroy of it waits for it.
ThreadRecordRef BeginWorkerStop(DWORD threadId);
// Removes the ThreadTable entry if it still holds this record and gives back
// its reference, empty when it did not.
ThreadRecordRef TakeStoppedWorkerEntry(DWORD threadId, const ThreadRecord* record);
// The first stopping worker in the ThreadTable with a thread id above `after`,
// empty when there is none.
ThreadRecordRef NextStoppingWorker(DWORD after);

// Binds an instance once; false for instance 0, thread 0, no memory, or an
// instance bound to a thread that still runs (or to a thread id no thread had
// when it was bound). A binding whose thread has ended is gone, and the
// instance may be bound again.
bool BindInstance(uint32_t instance, DWORD threadId);
// The context window of the thread an instance is bound to, or 0: its
// context now, while that very thread runs, and never a later thread's
// under the same id.
HWND LookupInstanceWindow(uint32_t instance);
// Called as a thread ends: drops the bindings to it.
void ForgetEndingThreadBindings();

// On an unload only: frees the tables and their lock.
void DestroyContextTables();

}  // namespace vantor
