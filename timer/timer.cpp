// The timer exports and TimerFireProc: one-shot callbacks on the thread that started the timer.
#include <windows.h>

#include <stddef.h>

#include "core/scoped_handle.h"
#include "exports/vantor.h"
#include "timer/timer_record.h"
#include "timer/timer_table.h"

namespace vantor {
namespace {

// Where thread timer ids are counted per thread, a new thread's ids clash with every pending timer of
// an older one; this covers a thousand of them (4 KB of stack). Past this many clashes a start fails.
constexpr size_t kMaxSetAsideIds = 1024;

TimerTable Timers;

// True only when no running thread has the id now. A thread running under a reused id counts as
// running, which merely leaves its entry alone.
bool ThreadHasEnded(uint32_t threadId) {
  ScopedHandle thread(::OpenThread(SYNCHRONIZE, FALSE, threadId));
  if (!thread.IsValid()) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0;
}

// Ids that SetTimer gave this thread while another thread's pending timer holds them in the table. They
// keep running until the start is over, so that SetTimer cannot hand them out again meanwhile.
class SetAsideIds {
 public:
  SetAsideIds() = default;
  SetAsideIds(const SetAsideIds&) = delete;
  SetAsideIds& operator=(const SetAsideIds&) = delete;
  ~SetAsideIds() {
    for (size_t i = 0; i < count_; ++i) ::KillTimer(nullptr, ids_[i]);
  }

  bool Add(UINT_PTR id) {
    if (count_ == kMaxSetAsideIds) return false;
    ids_[count_++] = id;
    return true;
  }

 private:
  UINT_PTR ids_[kMaxSetAsideIds];
  size_t count_ = 0;
};

void CALLBACK TimerFireProc(HWND /*window*/, UINT /*message*/, UINT_PTR timerId, DWORD /*time*/) {
  std::unique_ptr<TimerRecord> record =
      Timers.TakeForFiring(static_cast<uint32_t>(timerId), ::GetCurrentThreadId());
  if (!record) return;  // stopped, or not this thread's timer
  ::KillTimer(nullptr, timerId);
  Fire(*record);  // a record deactivated by a stop on another thread is skipped here
}

// Starts the system timer and enters the record under an id that no other thread's entry holds.
bool StartTimer(std::unique_ptr<TimerRecord>& record, uint32_t interval, uint32_t& timerId) {
  SetAsideIds setAside;
  for (;;) {
    const UINT_PTR id = ::SetTimer(nullptr, 0, interval, TimerFireProc);
    if (id == 0) return false;
    SetTimerId(*record, static_cast<uint32_t>(id));
    TimerTable::Insertion insertion = Timers.Insert(record);
    if (insertion.outcome == TimerTable::InsertOutcome::kHeldByOtherThread &&
        ThreadHasEnded(insertion.holderThreadId)) {
      insertion = Timers.Insert(record, insertion.holder);
    }
    if (insertion.outcome == TimerTable::InsertOutcome::kAdded) {
      timerId = static_cast<uint32_t>(id);
      return true;  // a replaced stale record is released here, outside the lock
    }
    if (insertion.outcome == TimerTable::InsertOutcome::kNoMemory || !setAside.Add(id)) {
      ::KillTimer(nullptr, id);
      return false;
    }
  }
}

}  // namespace
}  // namespace vantor

extern "C" {

VantorResult VANTOR_API VantorTimerStart(uint32_t* timerIdOut, uint32_t interval,
                                         VantorTimerCallback callback, uint32_t userValue) {
  // Without somewhere to store the id the timer could never be stopped: none is started.
  if (callback == nullptr || timerIdOut == nullptr) return VANTOR_ERROR;
  std::unique_ptr<vantor::TimerRecord> record =
      vantor::CreateTimerRecord(callback, userValue, ::GetCurrentThreadId());
  if (!record) return VANTOR_ERROR;
  uint32_t timerId = 0;
  if (!vantor::StartTimer(record, interval, timerId)) return VANTOR_ERROR;
  *timerIdOut = timerId;
  return VANTOR_OK;
}

VantorResult VANTOR_API VantorTimerStop(uint32_t timerId) {
  vantor::TimerTable::StopResult stop = vantor::Timers.Stop(timerId, ::GetCurrentThreadId());
  if (stop.outcome == vantor::TimerTable::StopOutcome::kNotPending) return VANTOR_ERROR;
  // The entry is gone, so the record can no longer be reached and is released whatever KillTimer says.
  if (stop.outcome == vantor::TimerTable::StopOutcome::kRemoved) ::KillTimer(nullptr, timerId);
  return VANTOR_OK;
}

}  // extern "C"
