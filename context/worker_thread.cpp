#include "context/worker_thread.h"

#include <new>

#include "context/context_registry.h"
#include "core/module.h"

namespace vantor {
namespace {

void Retain(ThreadRecord* record) { record->references.fetch_add(1, std::memory_order_relaxed); }

void Release(ThreadRecord* record) {
  if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

// Dispatches everything until the thread message WM_CONTEXT_STOP or WM_QUIT.
// A 0x8009 posted to the window is someone else's message and is dispatched.
void RunMessageLoop() {
  MSG message;
  for (;;) {
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return;
    if (message.message == WM_CONTEXT_STOP && message.hwnd == nullptr) return;
    ::DispatchMessageA(&message);
  }
}

DWORD WINAPI WorkerProc(void* parameter) {
  auto* record = static_cast<ThreadRecord*>(parameter);
  const HINSTANCE module = record->module;
  ContextWindow window;
  window.AttachHandler(record->handler);
  HWND handle = window.Create(module);
  if (handle == nullptr) {
    Release(record);  // no signal: the creator runs into its time-out
    return 0;
  }
  record->window = handle;
  WorkerStart expected = WorkerStart::kStarting;
  if (!record->start.compare_exchange_strong(expected, WorkerStart::kRunning, std::memory_order_acq_rel)) {
    Release(record);  // the creator gave up on us: no orphan context
    window.Destroy(module);
    return 0;
  }
  ::SetEvent(record->startEvent.Get());
  Release(record);
  RunMessageLoop();
  window.Destroy(module);
  return 0;
}

// Starts the worker and waits for it to commit. The thread id, or 0.
DWORD StartWorker(ThreadRecord* record) {
  record->module = ModuleHandle;
  record->startEvent.Reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!record->startEvent.IsValid()) return 0;
  ::ResetEvent(record->startEvent.Get());

  Retain(record);  // the worker's reference
  DWORD threadId = 0;
  record->thread.Reset(::CreateThread(nullptr, 0, WorkerProc, record, 0, &threadId));
  if (!record->thread.IsValid()) {
    Release(record);
    record->startEvent.Close();
    return 0;
  }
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

// Asks the worker to end after what is already queued and waits a while.
void StopWorker(const ThreadRecord& record) {
  ::PostThreadMessageA(record.threadId, WM_CONTEXT_STOP, 0, 0);
  // A worker stopping itself ends once its handler returns; it cannot wait for that.
  if (record.threadId == ::GetCurrentThreadId()) return;
  ::SetThreadPriority(record.thread.Get(), kStoppingWorkerPriority);
  ::WaitForSingleObject(record.thread.Get(), kWorkerStopTimeoutMs);
}

}  // namespace

}  // namespace vantor

extern "C" {

VantorResult VANTOR_API VantorThreadCreate(uint32_t* threadIdOut, HWND* windowOut,
                                           VantorMessageHandler handler) {
  using namespace vantor;
  if (handler == nullptr || threadIdOut == nullptr || windowOut == nullptr) return VANTOR_ERROR;
  auto* record = new (std::nothrow) ThreadRecord;
  if (record == nullptr) return VANTOR_ERROR;
  record->handler = handler;

  const DWORD threadId = StartWorker(record);
  // Read before the record is published: a destroyer may free it at once.
  HWND window = record->window;
  const bool entered = threadId != 0 && AddWorkerEntries(threadId, record, window);
  if (!entered) {
    if (threadId != 0) StopWorker(*record);
    Release(record);
    *threadIdOut = 0;
    return VANTOR_ERROR;
  }
  *threadIdOut = threadId;
  *windowOut = window;
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorThreadDestroy(uint32_t threadId) {
  using namespace vantor;
  ThreadRecord* record = TakeWorkerEntries(threadId);
  if (record == nullptr) return VANTOR_OK;
  StopWorker(*record);
  record->thread.Close();
  Release(record);
  return VANTOR_OK;
}

}  // extern "C"
