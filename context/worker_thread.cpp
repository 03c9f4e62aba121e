#include "context/worker_thread.h"

#include <new>

#include "context/call_record.h"
#include "context/context_registry.h"
#include "core/loader_lock.h"
#include "core/module.h"
#include "core/module_reference.h"
#include "core/trace.h"

namespace vantor {
namespace {

uintptr_t Pass(ThreadRecord* record) { return reinterpret_cast<uintptr_t>(record); }

// Dispatches everything until its stop has run, or WM_CONTEXT_STOP (posted to
// the thread or to a window of it) or WM_QUIT arrives; WM_CONTEXT_STOP is never
// dispatched. The stop may run inside a handler's own message loop; the flag
// ends this loop as soon as that handler returns.
void RunMessageLoop(const std::atomic<bool>& stopRequested) {
  MSG message;
  while (!stopRequested.load(std::memory_order_acquire)) {
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return;
    if (message.message == WM_CONTEXT_STOP) return;
    ::DispatchMessageA(&message);
  }
}

void VANTOR_API RunStopRequest(uintptr_t record, uintptr_t /*unused*/) {
  auto* stopping = reinterpret_cast<ThreadRecord*>(record);
  stopping->stopRequested.store(true, std::memory_order_release);
}

// Asks the worker to end after what is already queued. The stop is a marshalled
// call to its window, which only the library can make genuine and which a
// foreign message loop dispatches like any other message, rather than a thread
// message such a loop would drop. A worker whose window is gone gets the
// thread message.
void RequestStop(ThreadRecord& record) {
  if (record.stopRequested.load(std::memory_order_acquire)) return;
  if (!PostCall(record.window, RunStopRequest, Pass(&record), 0)) {
    ::PostThreadMessageA(record.threadId, WM_CONTEXT_STOP, 0, 0);
  }
}

// Waits for the thread while handling the messages sent to this thread, so
// that a worker sending to it can finish its send and end. Nothing posted is
// taken from the queue.
DWORD WaitHandlingSentMessages(HANDLE thread, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    const DWORD elapsed = ::GetTickCount() - start;
    const DWORD remaining = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
    const DWORD waited = ::MsgWaitForMultipleObjects(1, &thread, FALSE, remaining, QS_SENDMESSAGE);
    if (waited != WAIT_OBJECT_0 + 1) return waited;
    MSG message;
    ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Raises a stopping worker's priority once, so that it gets through what is
// queued before its stop.
void RaisePriority(ThreadRecord& record) {
  if (record.priorityRaised.exchange(true, std::memory_order_acq_rel)) return;
  record.priorityBeforeStop.store(::GetThreadPriority(record.thread.Get()), std::memory_order_release);
  ::SetThreadPriority(record.thread.Get(), kStoppingWorkerPriority);
}

// Waits for a stopping worker a while: true when it ended. One that outlives
// the wait goes back to the priority it had, to end on its own.
bool WaitForWorker(ThreadRecord& record) {
  RaisePriority(record);
  if (WaitHandlingSentMessages(record.thread.Get(), kWorkerStopTimeoutMs) == WAIT_OBJECT_0) return true;
  const int priority = record.priorityBeforeStop.load(std::memory_order_acquire);
  if (priority != THREAD_PRIORITY_ERROR_RETURN) ::SetThreadPriority(record.thread.Get(), priority);
  return false;
}

bool StopWorker(ThreadRecord& record) {
  RequestStop(record);
  return WaitForWorker(record);
}

// A stopping worker that no destroy waits for any more gives up its own
// entry as it ends, so that nothing of it stays behind.
void DropOwnEntry(ThreadRecord* record) {
  if (!record->stopping.load(std::memory_order_acquire)) return;
  TakeStoppedWorkerEntry(record->threadId, record);
}

void RunWorker(ThreadRecord* record) {
  const HINSTANCE module = record->module;
  ContextWindow window;
  window.AttachHandler(record->handler);
  HWND handle = window.Create(module);
  if (handle == nullptr) return;  // no signal: the creator runs into its time-out
  record->window = handle;
  WorkerStart expected = WorkerStart::kStarting;
  if (!record->start.compare_exchange_strong(expected, WorkerStart::kRunning, std::memory_order_acq_rel)) {
    return;  // the creator gave up on us: the window goes with this scope, no orphan context
  }
  ::SetEvent(record->startEvent.Get());
  RunMessageLoop(record->stopRequested);
  window.Destroy(module);
  DropOwnEntry(record);
}

// The thread holds a reference on the module from its start, so that the
// library stays mapped until the thread has left its code for good.
DWORD WINAPI WorkerProc(void* parameter) {
  ThreadRecordRef record = ThreadRecordRef::Adopt(static_cast<ThreadRecord*>(parameter));
  const HINSTANCE module = record->module;
  RunWorker(record.Get());
  record.Reset();  // here: the exit below never returns to run a destructor
  ::FreeLibraryAndExitThread(module, 0);
  return 0;
}

// Starts the worker and waits for it to commit. The thread id, or 0.
DWORD StartWorker(ThreadRecord* record) {
  record->module = ModuleHandle;
  record->startEvent.Reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!record->startEvent.IsValid()) return 0;
  ::ResetEvent(record->startEvent.Get());
  if (!HoldModule()) {
    record->startEvent.Close();
    return 0;
  }

  ThreadRecordRef workers = ThreadRecordRef::Share(record);
  DWORD threadId = 0;
  record->thread.Reset(::CreateThread(nullptr, kWorkerStackReserve, WorkerProc, record,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId));
  if (!record->thread.IsValid()) {
    ReleaseModule();
    record->startEvent.Close();
    return 0;
  }
  static_cast<void>(workers.Release());  // the thread's start parameter holds it now
  record->threadId = threadId;

  const DWORD waited = ::WaitForSingleObject(record->startEvent.Get(), kWorkerHandshakeTimeoutMs);
  bool running = waited == WAIT_OBJECT_0;
  if (!running) {
    WorkerStart expected = WorkerStart::kStarting;
    if (!record->start.compare_exchange_strong(expected, WorkerStart::kAbandoned,
                                               std::memory_order_acq_rel)) {
      // The worker committed just after the time-out; its signal is its very
      // next step, so the event must stay open for it.
      ::WaitForSingleObject(record->startEvent.Get(), INFINITE);
      running = true;
    }
  }
  record->startEvent.Close();
  return running ? threadId : 0;
}

// A worker destroying itself cannot wait for its own end: it gives up its
// window entry and bindings and asks for the stop, and its ThreadTable entry
// stays, so that the host's destroy still waits for the thread.
VantorResult StopItself(DWORD threadId) {
  const ThreadRecordRef record = BeginWorkerStop(threadId);
  if (record) RequestStop(*record);
  return VANTOR_OK;
}

// A thread that holds the loader's lock cannot wait for a thread to start or
// end: both pass through the loader.
VantorResult RefuseUnderLoaderLock() {
  ::SetLastError(ERROR_POSSIBLE_DEADLOCK);
  return VANTOR_ERROR;
}

}  // namespace

VantorResult CreateWorker(uint32_t* threadIdOut, HWND* windowOut, MessageHandler handler) {
  if (ThreadHoldsLoaderLock()) {
    *threadIdOut = 0;
    return RefuseUnderLoaderLock();
  }
  ThreadRecordRef record = ThreadRecordRef::Adopt(new (std::nothrow) ThreadRecord);
  if (!record) return VANTOR_ERROR;
  record->handler = handler;

  const DWORD threadId = StartWorker(record.Get());
  // Read before the record is published: a destroyer may free it at once.
  HWND window = record->window;
  ThreadRecordRef displaced;  // an ended thread's entry under the same id, released outside the lock
  const bool entered = threadId != 0 && AddWorkerEntries(threadId, record, window, displaced);
  if (!entered) {
    if (threadId != 0) StopWorker(*record);
    *threadIdOut = 0;
    return VANTOR_ERROR;
  }
  *threadIdOut = threadId;
  *windowOut = window;
  return VANTOR_OK;
}

// VANTOR_ERROR_TIMEOUT when the worker did not end within the stop wait, or
// at once from a DLL entry point (last error ERROR_POSSIBLE_DEADLOCK): it is
// stopping, and ends on its own once its handler returns.
VantorResult DestroyWorker(uint32_t threadId) {
  if (threadId != 0 && threadId == ::GetCurrentThreadId()) return StopItself(threadId);
  const ThreadRecordRef record = BeginWorkerStop(threadId);
  if (!record) return VANTOR_OK;
  RequestStop(*record);
  if (ThreadHoldsLoaderLock()) {
    RefuseUnderLoaderLock();
    return VANTOR_ERROR_TIMEOUT;
  }
  if (!WaitForWorker(*record)) {
    Trace("VantorThreadDestroy: worker %lu did not end within %lu ms; it ends once its handler returns",
          static_cast<unsigned long>(threadId), static_cast<unsigned long>(kWorkerStopTimeoutMs));
    return VANTOR_ERROR_TIMEOUT;
  }
  TakeStoppedWorkerEntry(threadId, record.Get());
  return VANTOR_OK;
}

}  // namespace vantor
