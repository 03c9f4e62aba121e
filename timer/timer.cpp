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
// Both are named for the assembler, which calls and defines them by these names: on i686 with the
// leading underscore (and a stdcall one's argument bytes), on x64 as they are.
#if defined(_WIN64)
#define VANTOR_ASM_SYMBOL(name, stdcallBytes) #name
#else
#define VANTOR_ASM_SYMBOL(name, stdcallBytes) "_" #name stdcallBytes
#endif
void CALLBACK TimerFireProc(HWND window, UINT message, UINT_PTR timerId,
                            DWORD time) __asm__(VANTOR_ASM_SYMBOL(TimerFireProc, "@16"));
HMODULE WINAPI TimerFireWork(HWND window, UINT message, UINT_PTR timerId,
                             DWORD time) __asm__(VANTOR_ASM_SYMBOL(TimerFireWork, "@16"));

// A callback that faults is unwound by whoever catches the fault (the dispatcher swallows it); the
// exception frame TimerFireWork sets around the callback then releases the record and drops the hold as
// the unwind passes. TimerUnwindHandler is that frame's handler: when the hold was the last, it leaves by
// a jump to FreeLibrary, whose result (TRUE) reads as ExceptionContinueSearch; the system restores its
// own stack after a handler, whatever the handler's convention.
EXCEPTION_DISPOSITION __cdecl TimerUnwindHandler(
    EXCEPTION_RECORD* exception, void* frame, CONTEXT* context,
    void* dispatcher) __asm__(VANTOR_ASM_SYMBOL(TimerUnwindHandler, ""));
HMODULE __cdecl TimerUnwindWork(const EXCEPTION_RECORD* exception,
                                void* frame) __asm__(VANTOR_ASM_SYMBOL(TimerUnwindWork, ""));

#if defined(_WIN64)
namespace vantor {
struct TimerRecord;
}
// x64 has no frame chain: the callback runs inside TimerFireGuarded, whose unwind data names
// TimerUnwindHandler as its handler for the unwind; the record lies in its frame, 32 bytes above the
// stack pointer the handler is given as the frame.
extern "C" void TimerFireGuarded(vantor::TimerRecord* record);
void TimerFireRecord(vantor::TimerRecord* record) __asm__("TimerFireRecord");

// x64: the four arguments arrive in registers and are passed on as they are; each frame is only the
// callee's shadow space, kept 16-byte aligned, and is described for the unwinder. Every way out is an
// epilog of the forms it knows (the REX.W jump through the import among them); on the jumps the stack is
// as at entry, so FreeLibrary returns to the dispatcher or to the unwinder (TRUE reads as
// ExceptionContinueSearch there).
asm(R"(
  .text
  .globl TimerFireProc
  .def TimerFireProc; .scl 2; .type 32; .endef
  .seh_proc TimerFireProc
TimerFireProc:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  call TimerFireWork
  testq %rax, %rax
  jnz 1f
  addq $40, %rsp
  ret
1:
  movq %rax, %rcx
  addq $40, %rsp
  rex.W jmp *__imp_FreeLibrary(%rip)
  .seh_endproc

  .globl TimerFireGuarded
  .def TimerFireGuarded; .scl 2; .type 32; .endef
  .seh_proc TimerFireGuarded
TimerFireGuarded:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  .seh_handler TimerUnwindHandler, @unwind
  movq %rcx, 32(%rsp)
  call TimerFireRecord
  nop
  addq $40, %rsp
  ret
  .seh_endproc

  .globl TimerUnwindHandler
  .def TimerUnwindHandler; .scl 2; .type 32; .endef
  .seh_proc TimerUnwindHandler
TimerUnwindHandler:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  movq 32(%rdx), %rdx
  call TimerUnwindWork
  testq %rax, %rax
  jnz 2f
  movl $1, %eax
  addq $40, %rsp
  ret
2:
  movq %rax, %rcx
  addq $40, %rsp
  rex.W jmp *__imp_FreeLibrary(%rip)
  .seh_endproc
)");
#else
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

  .globl _TimerUnwindHandler
  .def _TimerUnwindHandler; .scl 2; .type 32; .endef
_TimerUnwindHandler:
  pushl 8(%esp)
  pushl 8(%esp)
  call _TimerUnwindWork
  addl $8, %esp
  testl %eax, %eax
  jnz 2f
  movl $1, %eax
  ret
2:
  movl %eax, 4(%esp)
  jmp *__imp__FreeLibrary@4
)");
#endif

namespace vantor {
namespace {

// Where thread timer ids are counted per thread, a new thread's ids clash with every pending timer of
// an older one; this covers a thousand of them (4 KB of stack). Past this many clashes a start fails.
constexpr size_t kMaxSetAsideIds = 1024;

TimerTable Timers;

// An exception registration of the system's own layout (its first two fields), around a callback.
struct FiringFrame {
  FiringFrame* previous;
  void* handler;
  TimerRecord* record;  // owned by the firing expiry
};

constexpr DWORD kUnwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND

// Calls the record back inside an exception frame of ours.
#if defined(_WIN64)
void FireGuarded(TimerRecord& record) { TimerFireGuarded(&record); }
#else
void FireGuarded(TimerRecord& record) {
  FiringFrame frame{nullptr, reinterpret_cast<void*>(&TimerUnwindHandler), &record};
  asm volatile("movl %%fs:0, %0" : "=r"(frame.previous));
  asm volatile("movl %0, %%fs:0" : : "r"(&frame) : "memory");
  Fire(record);
  asm volatile("movl %0, %%fs:0" : : "r"(frame.previous) : "memory");
}
#endif

// On the starting thread, from a stop on another: takes the cancelled entry out, kills its system timer
// and drops its hold. A marshalled call, so that the thread's context or its holder keeps the module
// mapped meanwhile.
void VANTOR_API ReapCancelledTimer(uintptr_t timerId, uintptr_t record) {
  std::unique_ptr<TimerRecord> taken = Timers.TakeCancelled(
      static_cast<uint32_t>(timerId), ::GetCurrentThreadId(), reinterpret_cast<const TimerRecord*>(record));
  if (!taken) return;  // its expiry came first
  ::KillTimer(nullptr, timerId);
  if (DropSharedHolds(1)) ReleaseModule();
}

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
#if defined(_WIN64)
    // Timer ids are 32-bit in the interface. The system's are pointer-sized but small everywhere; one
    // that did not fit is given back and the start fails.
    if (id > UINT32_MAX) {
      ::KillTimer(nullptr, id);
      return false;
    }
#endif
    SetTimerId(*record, static_cast<uint32_t>(id));
    TimerTable::Insertion insertion = Timers.Insert(record);
    if (insertion.outcome == TimerTable::InsertOutcome::kHeldByOtherThread &&
        ThreadHasEnded(insertion.holderThreadId)) {
      insertion = Timers.Insert(record, insertion.holder);
    }
    if (insertion.outcome == TimerTable::InsertOutcome::kAdded) {
      timerId = static_cast<uint32_t>(id);
      // The stale entry's system timer is gone: its hold goes (unless its thread's end took it), and its
      // record outside the lock.
      if (insertion.stale && !insertion.stale->threadEnded && DropSharedHolds(1)) ReleaseModule();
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
  const TimerTable::ThreadEnd end = Timers.EndThread(::GetCurrentThreadId());
  if (end.holds != 0 && DropSharedHolds(end.holds)) ReleaseModuleFromOtherThread();
}

void ReapCancelledTimers() {
  const auto taken = Timers.TakeCancelledOfThread(::GetCurrentThreadId());
  for (const auto& entry : taken) ::KillTimer(nullptr, entry.first);
  if (!taken.empty() && DropSharedHolds(static_cast<LONG>(taken.size()))) ReleaseModule();
}

}  // namespace vantor

HMODULE WINAPI TimerFireWork(HWND /*window*/, UINT /*message*/, UINT_PTR timerId, DWORD /*time*/) {
  using namespace vantor;
#if defined(_WIN64)
  if (timerId > UINT32_MAX) {  // never entered (see StartTimer): cut, it could name another timer
    ::KillTimer(nullptr, timerId);
    return nullptr;
  }
#endif
  std::unique_ptr<TimerRecord> record =
      Timers.TakeForFiring(static_cast<uint32_t>(timerId), ::GetCurrentThreadId());
  if (!record) return nullptr;  // stopped, or not this thread's timer
  ::KillTimer(nullptr, timerId);
  FireGuarded(*record);  // a record deactivated by a stop on another thread is skipped here
  // The hold is dropped only now, so that the callback runs with the module held.
  return DropSharedHolds(1) ? ModuleHandle : nullptr;
}

// `frame` is the exception registration on x86, the record itself on x64 (TimerUnwindHandler reads it
// from TimerFireGuarded's frame).
HMODULE __cdecl TimerUnwindWork(const EXCEPTION_RECORD* exception, void* frame) {
  using namespace vantor;
  if ((exception->ExceptionFlags & kUnwinding) == 0) return nullptr;  // not ours to handle
#if defined(_WIN64)
  delete static_cast<TimerRecord*>(frame);
#else
  delete static_cast<FiringFrame*>(frame)->record;
#endif
  return DropSharedHolds(1) ? ModuleHandle : nullptr;
}

#if defined(_WIN64)
void TimerFireRecord(vantor::TimerRecord* record) { vantor::Fire(*record); }
#endif

namespace vantor {

VantorResult StartOneShotTimer(uint32_t* timerIdOut, uint32_t interval, TimerCallback callback,
                               uintptr_t userValue) {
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
  using vantor::TimerTable;
  TimerTable::StopResult stop = vantor::Timers.Stop(timerId, ::GetCurrentThreadId());
  switch (stop.outcome) {
    case TimerTable::StopOutcome::kNotPending:
      return VANTOR_ERROR;
    case TimerTable::StopOutcome::kRemoved:
      // The entry is gone, so the record can no longer be reached and is released whatever KillTimer
      // says. The host's reference keeps this export mapped when the hold dropped here was the last.
      ::KillTimer(nullptr, timerId);
      if (vantor::DropSharedHolds(1)) vantor::ReleaseModule();
      break;
    case TimerTable::StopOutcome::kCancelled:
      // The starting thread kills its system timer and drops the hold at its next dispatch when it is a
      // context; otherwise at its next expiry or its end. The record is named for identity only: its
      // thread may have released it already.
      VantorChangeContext(stop.ownerThreadId, vantor::ReapCancelledTimer, timerId,
                          reinterpret_cast<uintptr_t>(stop.cancelled));
      break;
    case TimerTable::StopOutcome::kThreadEnded:
      break;  // its system timer and hold went with its thread; the record goes here
  }
  return VANTOR_OK;
}

}  // namespace vantor
