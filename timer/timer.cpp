// One-shot timers and TimerFireProc: callbacks on the thread that started the timer.
#include "timer/timer.h"

#include <windows.h>

#include <stddef.h>

#include "core/module.h"
#include "core/module_reference.h"
#include "core/scoped_handle.h"
#include "timer/timer_record.h"
#include "timer/timer_table.h"
#include "timer/timer_thread_end.h"

// The system's timer procedure. Every entry of the table is a holder of the shared module reference, so
// that an expiry dispatched after the host's FreeLibrary still finds the code mapped. The expiry that
// takes an entry out drops its hold on the way out; when that was the last hold, TimerFireWork hands back
// the module and TimerFireProc leaves by a jump to FreeLibrary with the stack as its own caller made it,
// so that FreeLibrary returns straight to the dispatcher and no code of ours runs after the unload.
// Both are named for the assembler, which calls and defines them by these names.
void CALLBACK TimerFireProc(HWND window, UINT message, UINT_PTR timerId,
                            DWORD time) __asm__("_TimerFireProc@16");
HMODULE WINAPI TimerFireWork(HWND window, UINT message, UINT_PTR timerId,
                             DWORD time) __asm__("_TimerFireWork@16");

asm(R"(
  .text
  .globl _TimerFireProc@16
  .def _TimerFireProc@16; .scl 2; .type 32; .endef
_TimerFireProc@16:
  pushl 16(%esp)
  pushl 16(%esp)
  pushl 16(%esp)
  pushl 16(%esp)
  call _TimerFireWork@16
  testl %eax, %eax
  jnz 1f
  ret $16
1:
  popl %ecx
  addl $16, %esp
  pushl %eax
  pushl %ecx
  jmp *__imp__FreeLibrary@4
)");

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
      // The stale entry's system timer is gone: its hold goes, and its record outside the lock.
      if (insertion.stale && DropSharedHolds(1)) ReleaseModule();
      return true;
    }
    if (insertion.outcome == TimerTable::InsertOutcome::kNoMemory || !setAside.Add(id)) {
      ::KillTimer(nullptr, id);
      return false;
    }
  }
}

}  // namespace

void ForgetEndingThreadTimers() {
  // No FreeLibrary under the loader lock: the last hold's reference goes from a thread of its own. If
  // that thread cannot start, the reference stays, and the library with it.
  const auto taken = Timers.TakeThreadEntries(::GetCurrentThreadId());
  if (!taken.empty() && DropSharedHolds(static_cast<LONG>(taken.size()))) ReleaseModuleFromOtherThread();
}

}  // namespace vantor

HMODULE WINAPI TimerFireWork(HWND /*window*/, UINT /*message*/, UINT_PTR timerId, DWORD /*time*/) {
  using namespace vantor;
  std::unique_ptr<TimerRecord> record =
      Timers.TakeForFiring(static_cast<uint32_t>(timerId), ::GetCurrentThreadId());
  if (!record) return nullptr;  // stopped, or not this thread's timer
  ::KillTimer(nullptr, timerId);
  Fire(*record);  // a record deactivated by a stop on another thread is skipped here
  // The hold is dropped only now, so that the callback runs with the module held.
  return DropSharedHolds(1) ? ModuleHandle : nullptr;
}

namespace vantor {

VantorResult StartOneShotTimer(uint32_t* timerIdOut, uint32_t interval, TimerCallback callback,
                               uint32_t userValue) {
  std::unique_ptr<vantor::TimerRecord> record =
      vantor::CreateTimerRecord(callback, userValue, ::GetCurrentThreadId());
  if (!record || !vantor::AddSharedHold()) return VANTOR_ERROR;
  uint32_t timerId = 0;
  if (!vantor::StartTimer(record, interval, timerId)) {
    if (vantor::DropSharedHolds(1)) vantor::ReleaseModule();
    return VANTOR_ERROR;
  }
  *timerIdOut = timerId;
  return VANTOR_OK;
}

VantorResult StopOneShotTimer(uint32_t timerId) {
  vantor::TimerTable::StopResult stop = vantor::Timers.Stop(timerId, ::GetCurrentThreadId());
  if (stop.outcome == vantor::TimerTable::StopOutcome::kNotPending) return VANTOR_ERROR;
  // The entry is gone, so the record can no longer be reached and is released whatever KillTimer says.
  // A deactivated entry keeps its hold until its thread's next expiry or its end. The host's reference
  // keeps this export mapped when the hold dropped here was the last.
  if (stop.outcome == vantor::TimerTable::StopOutcome::kRemoved) {
    ::KillTimer(nullptr, timerId);
    if (vantor::DropSharedHolds(1)) vantor::ReleaseModule();
  }
  return VANTOR_OK;
}

}  // namespace vantor
