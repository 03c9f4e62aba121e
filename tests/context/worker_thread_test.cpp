// Worker threads through the exports: what reaches their handler and on which
// thread, the stop that still runs what was queued, and the late paths of the
// start-up handshake and the stop wait.
#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/context/context_test_support.h"

namespace {

using namespace context_test;

constexpr UINT kRecord = WM_USER + 1;  // the handler notes its thread
constexpr UINT kBlock = WM_USER + 2;   // the handler waits BlockMs, or until ReleaseBlock
constexpr UINT kYield = WM_USER + 3;   // the handler yields a call
constexpr DWORD kHandshakeMs = 5000;
constexpr DWORD kStopWaitMs = 30000;
// Lower bounds are loosened by this much because GetTickCount moves in steps of several
// milliseconds; the same value caps the destroys that must not wait at all.
constexpr DWORD kTimingSlackMs = 300;
constexpr DWORD kThreadEndMs = 15000;
constexpr uint32_t kUnknownThreadId = 0xFFFFFFF0u;
// Neither zero nor a likely result, so a test can tell an output that was set to 0 from one that
// was never written.
constexpr uint32_t kUntouchedId = 0xAAAAAAAAu;
const HWND kUntouchedWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBBBBBBBBu));

std::atomic<int> Recorded{0};
std::atomic<DWORD> RecordedOn{0};
std::atomic<int> CreationMessages{0};
std::atomic<DWORD> BlockMs{0};
std::atomic<bool> Blocked{false};
// Ends a handler's block early: what must still be blocked when the test goes on is held by this, not by a
// time that a loaded machine can outrun.
const vantor::ScopedHandle BlockReleased(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
void ReleaseBlock() { ::SetEvent(BlockReleased.Get()); }
std::atomic<int> HandlerCalls{0};
std::atomic<int> DestroysSeen{0};  // the window procedure keeps these two from the handler
std::atomic<int> CallsSeen{0};
std::atomic<int> StopsSeen{0};
std::vector<int> YieldSteps;

void VANTOR_API YieldedStep(uintptr_t, uintptr_t) { YieldSteps.push_back(2); }

LRESULT VANTOR_API Handler(HWND, UINT message, WPARAM, LPARAM) {
  ++HandlerCalls;
  switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
      ++CreationMessages;
      return 0;
    case kRecord:
      RecordedOn = ::GetCurrentThreadId();
      ++Recorded;
      return 1;
    case kBlock:
      Blocked = true;
      ::WaitForSingleObject(BlockReleased.Get(), BlockMs);
      return 1;
    case kYield:
      YieldSteps.push_back(1);
      EXPECT_EQ(VantorYield(YieldedStep, 0, 0), VANTOR_OK);
      YieldSteps.push_back(1);
      return 1;
    case WM_DESTROY:
      ++DestroysSeen;
      return 0;
    case VANTOR_WM_CONTEXT_CALL:
      ++CallsSeen;
      return 0;
    case VANTOR_WM_CONTEXT_STOP:
      ++StopsSeen;
      return 0;
    default:
      return 0;
  }
}

// The thread handle of a worker, opened before it may end.
vantor::ScopedHandle OpenWorker(uint32_t threadId) {
  // SYNCHRONIZE is for the waits on the thread's end, THREAD_QUERY_INFORMATION for
  // GetThreadPriority. An open handle also keeps the id from being reused while a test still uses
  // it.
  return vantor::ScopedHandle(::OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, threadId));
}

// Gives each test a fresh worker and destroys it afterwards. Many tests destroy or end the worker
// themselves, so the clean-up relies on a destroy of an unknown or finished id being harmless.
class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which then destroys id 0 if no id
    // was written.
    ASSERT_EQ(VantorThreadCreate(&id_, &window_, Handler), VANTOR_OK);
    ASSERT_NE(id_, 0u);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { VantorThreadDestroy(id_); }

  uint32_t id_ = 0;
  HWND window_ = nullptr;
};

TEST_F(Worker, IsAContextOfItsOwnWithTheReturnedWindow) {
  EXPECT_NE(id_, ::GetCurrentThreadId());
  EXPECT_EQ(::GetWindowThreadProcessId(window_, nullptr), id_);
  EXPECT_TRUE(IsContextWindow(window_));
  EXPECT_FALSE(::IsWindowVisible(window_));
  EXPECT_EQ(CreationMessages, 0) << "creation messages never reach the handler";
}

TEST_F(Worker, HandlerGetsSentAndPostedMessagesOnTheWorkerThread) {
  EXPECT_EQ(VantorSendMessage(id_, kRecord, 0, 0), VANTOR_OK);
  // Read without any wait: the send returns only after the handler has run.
  EXPECT_EQ(Recorded, 1);
  EXPECT_EQ(RecordedOn, id_);
  // Cleared so that the check after the post cannot pass on the value the send left behind.
  RecordedOn = 0;
  EXPECT_EQ(VantorPostMessage(id_, kRecord, 0, 0), VANTOR_OK);
  // A post only queues. The empty call goes in behind it, so once that has run the posted message
  // has been handled too.
  ASSERT_TRUE(RunOnContext(id_, nullptr));
  EXPECT_EQ(Recorded, 2);
  EXPECT_EQ(RecordedOn, id_);
}

TEST_F(Worker, CallsByIdAndByBoundInstanceRunOnIt) {
  Task byId, byInstance;
  ASSERT_EQ(VantorBindInstanceToContext(77, id_), VANTOR_OK);
  EXPECT_EQ(VantorChangeContext(id_, RunTask, Pass(&byId), 0), VANTOR_OK);
  EXPECT_EQ(VantorChangeContextByInstance(77, RunTask, Pass(&byInstance), 0), VANTOR_OK);
  // Also keeps the two local tasks alive until the calls holding their addresses have run.
  ASSERT_TRUE(RunOnContext(id_, nullptr));
  EXPECT_EQ(byId.ranOn, id_);
  EXPECT_EQ(byInstance.ranOn, id_);
  EXPECT_EQ(CallsSeen, 0) << "calls never reach the handler";
}

TEST_F(Worker, YieldFromTheHandlerRunsAfterItReturns) {
  YieldSteps.clear();
  EXPECT_EQ(VantorSendMessage(id_, kYield, 0, 0), VANTOR_OK);
  ASSERT_TRUE(RunOnContext(id_, nullptr));
  EXPECT_EQ(YieldSteps, (std::vector<int>{1, 1, 2}));
}

TEST_F(Worker, CallsQueuedBeforeTheDestroyStillRunAndLaterOnesFail) {
  constexpr int kQueued = 20;
  // The handler sleeps 300 ms, far longer than queuing 20 calls takes, so the destroy finds them
  // waiting.
  BlockMs = kTimingSlackMs;  // so that the calls are still queued at the destroy
  ASSERT_EQ(VantorPostMessage(id_, kBlock, 0, 0), VANTOR_OK);
  // Sized once and never grown, because each queued call holds the address of its element.
  std::vector<Task> tasks(kQueued);
  for (Task& task : tasks) ASSERT_EQ(VantorChangeContext(id_, RunTask, Pass(&task), 0), VANTOR_OK);
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK);
  // Exactly one run each, checked straight after the destroy: it returns only when the queue has
  // been worked off.
  for (Task& task : tasks) EXPECT_EQ(task.runs, 1);
  EXPECT_EQ(VantorChangeContext(id_, RunTask, Pass(&tasks[0]), 0), VANTOR_ERROR);
  EXPECT_EQ(VantorSendMessage(id_, kRecord, 0, 0), VANTOR_ERROR);
  EXPECT_FALSE(::IsWindow(window_));
}

TEST_F(Worker, DestroyOfNothingAndTwiceIsOk) {
  EXPECT_EQ(VantorThreadDestroy(0), VANTOR_OK);
  EXPECT_EQ(VantorThreadDestroy(kUnknownThreadId), VANTOR_OK);
  // No start-up was made in this test, so the calling thread is no context at all; the next test
  // covers the case where it is one.
  EXPECT_EQ(VantorThreadDestroy(::GetCurrentThreadId()), VANTOR_OK);
  EXPECT_TRUE(RunOnContext(id_, nullptr)) << "the worker was not touched";
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK);
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK);
}

TEST_F(Worker, DestroyOfTheMainContextsThreadLeavesItAlone) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(VantorThreadDestroy(::GetCurrentThreadId()), VANTOR_OK);
  Task task;
  EXPECT_EQ(VantorYield(RunTask, Pass(&task), 0), VANTOR_OK) << "the main thread's entry stays";
  // The yielded call is queued to this very thread and can run only while it pumps.
  EXPECT_TRUE(PumpUntil([&] { return task.runs == 1; }));
  VantorShutdown();
}

// Counts how a call with a discard ended.
struct Ending {
  std::atomic<int> runs{0};
  std::atomic<int> discards{0};
};
void VANTOR_API RunEnding(void* context) { ++static_cast<Ending*>(context)->runs; }
void VANTOR_API DiscardEnding(void* context) { ++static_cast<Ending*>(context)->discards; }

// A host may post the stop message to the worker's thread or to its window:
// either way the loop handles what was queued before, leaves on the message
// without dispatching it, and what was queued after never runs (a call with a
// discard is discarded as the worker ends). The worker's entries stay until
// its destroy, which finds it ended.
TEST(WorkerStopMessage, PostedToTheThreadOrTheWindowEndsTheLoopUndispatched) {
  enum class Route { kThread, kWindow, kPostMessageExport };
  for (Route route : {Route::kThread, Route::kWindow, Route::kPostMessageExport}) {
    SCOPED_TRACE(static_cast<int>(route));
    StopsSeen = 0;
    uint32_t id = 0;
    HWND window = nullptr;
    ASSERT_EQ(VantorThreadCreate(&id, &window, Handler), VANTOR_OK);
    vantor::ScopedHandle thread = OpenWorker(id);
    ASSERT_TRUE(thread.IsValid());
    ::ResetEvent(BlockReleased.Get());
    BlockMs = kThreadEndMs;  // all below is queued behind the block
    ASSERT_EQ(VantorPostMessage(id, kBlock, 0, 0), VANTOR_OK);
    Task before, after;
    ASSERT_EQ(VantorChangeContext(id, RunTask, Pass(&before), 0), VANTOR_OK);
    switch (route) {
      case Route::kThread:
        ASSERT_TRUE(::PostThreadMessageA(id, VANTOR_WM_CONTEXT_STOP, 0, 0));
        break;
      case Route::kWindow:
        ASSERT_TRUE(::PostMessageA(window, VANTOR_WM_CONTEXT_STOP, 0, 0));
        break;
      case Route::kPostMessageExport:
        ASSERT_EQ(VantorPostMessage(id, VANTOR_WM_CONTEXT_STOP, 0, 0), VANTOR_OK);
        break;
    }
    ASSERT_EQ(VantorChangeContext(id, RunTask, Pass(&after), 0), VANTOR_OK);
    Ending afterWithDiscard;
    ASSERT_EQ(VantorChangeContextEx(id, RunEnding, DiscardEnding, &afterWithDiscard), VANTOR_OK);
    ReleaseBlock();
    ASSERT_EQ(::WaitForSingleObject(thread.Get(), kThreadEndMs), WAIT_OBJECT_0) << "the worker runs on";
    EXPECT_EQ(before.runs, 1);
    EXPECT_EQ(after.runs, 0);
    EXPECT_EQ(afterWithDiscard.runs, 0);
    EXPECT_EQ(afterWithDiscard.discards, 1);
    EXPECT_EQ(StopsSeen, 0) << "the stop message was dispatched";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(VantorChangeContext(id, RunTask, Pass(&after), 0), VANTOR_ERROR);
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(VantorThreadDestroy(id), VANTOR_OK);
    EXPECT_LT(::GetTickCount() - start, kStopWaitMs / 2) << "the destroy waited for a thread that had ended";
    EXPECT_FALSE(ContextClassRegistered()) << "the window was given back";
  }
}

TEST_F(Worker, QuitEndsTheThreadAndTheDestroyThenCompletesAtOnce) {
  vantor::ScopedHandle thread = OpenWorker(id_);
  ASSERT_TRUE(thread.IsValid());
  ASSERT_TRUE(::PostThreadMessageA(id_, WM_QUIT, 0, 0));
  ASSERT_EQ(::WaitForSingleObject(thread.Get(), kThreadEndMs), WAIT_OBJECT_0);
  EXPECT_FALSE(::IsWindow(window_));
  EXPECT_EQ(VantorChangeContext(id_, RunTask, 0, 0), VANTOR_ERROR) << "its window is gone";
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK);
  EXPECT_LT(::GetTickCount() - start, kStopWaitMs / 2) << "the destroy waited for a thread that had ended";
  EXPECT_FALSE(ContextClassRegistered()) << "the window was given back";
}

TEST_F(Worker, DestroyFromItsOwnCallEndsItWithoutWaiting) {
  vantor::ScopedHandle thread = OpenWorker(id_);
  const uint32_t self = id_;
  Task task;
  // Runs on the worker itself, so a destroy that waited for the thread to end would be waiting for
  // its own caller.
  task.body = [self] { EXPECT_EQ(VantorThreadDestroy(self), VANTOR_OK); };
  const DWORD start = ::GetTickCount();
  ASSERT_EQ(VantorChangeContext(id_, RunTask, Pass(&task), 0), VANTOR_OK);
  ASSERT_EQ(::WaitForSingleObject(thread.Get(), kThreadEndMs), WAIT_OBJECT_0);
  // Half the stop wait is 15000 ms, which a self-destroy that sat out the full 30000 could not
  // meet.
  EXPECT_LT(::GetTickCount() - start, kStopWaitMs / 2);
  EXPECT_EQ(task.runs, 1);
  EXPECT_FALSE(ContextClassRegistered());
}

TEST_F(Worker, AHandlerAnsweringCloseWithZeroLetsTheWindowGo) {
  // The handler's default case returns 0 for WM_CLOSE, and that answer lets the window be
  // destroyed.
  EXPECT_EQ(VantorSendMessage(id_, WM_CLOSE, 0, 0), VANTOR_OK);
  EXPECT_FALSE(::IsWindow(window_));
  EXPECT_EQ(DestroysSeen, 0) << "WM_DESTROY never reaches the handler";
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK);
  EXPECT_FALSE(ContextClassRegistered());
}

TEST_F(Worker, TheLastWorkerDestroyedAfterTheLastShutdownUnregistersTheClass) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  uint32_t second = 0;
  HWND secondWindow = nullptr;
  ASSERT_EQ(VantorThreadCreate(&second, &secondWindow, Handler), VANTOR_OK);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  // The class has three users here: the main context and two workers. It must survive the
  // shut-down and the first destroy, and go with the last one.
  EXPECT_TRUE(ContextClassRegistered());
  EXPECT_EQ(VantorThreadDestroy(second), VANTOR_OK);
  EXPECT_TRUE(ContextClassRegistered());
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK);
  EXPECT_FALSE(ContextClassRegistered());
}

TEST_F(Worker, OneThatOutlivesTheStopWaitIsReportedAndLeftToEndOnItsOwn) {
  vantor::ScopedHandle thread = OpenWorker(id_);
  ::ResetEvent(BlockReleased.Get());
  BlockMs = kStopWaitMs + kThreadEndMs;  // released below, once the destroy has given up
  ASSERT_EQ(VantorPostMessage(id_, kBlock, 0, 0), VANTOR_OK);
  ASSERT_TRUE(PumpUntil([] { return Blocked.load(); }));
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_ERROR_TIMEOUT) << "the worker still runs";
  const DWORD waited = ::GetTickCount() - start;
  EXPECT_GE(waited, kStopWaitMs - kTimingSlackMs);
  EXPECT_EQ(::WaitForSingleObject(thread.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the destroy waited for the handler";
  EXPECT_EQ(::GetThreadPriority(thread.Get()), THREAD_PRIORITY_NORMAL)
      << "back to its own priority once no destroy waits for it";
  EXPECT_EQ(VantorChangeContext(id_, RunTask, 0, 0), VANTOR_ERROR);
  // Its record is gone; it ends once its handler returns and takes its window down.
  ReleaseBlock();
  ASSERT_EQ(::WaitForSingleObject(thread.Get(), kThreadEndMs), WAIT_OBJECT_0);
  EXPECT_FALSE(::IsWindow(window_));
  EXPECT_FALSE(ContextClassRegistered());
}

// ---- Timers started on a worker --------------------------------------------

struct TimerCall {
  uint32_t timerId;
  uintptr_t userValue;
  DWORD threadId;
};
// The callback appends on the worker while the test thread polls.
std::mutex TimerCallsLock;
std::vector<TimerCall> TimerCalls;

void VANTOR_API NoteTimerCall(uint32_t timerId, uintptr_t userValue) {
  std::lock_guard<std::mutex> guard(TimerCallsLock);
  TimerCalls.push_back({timerId, userValue, ::GetCurrentThreadId()});
}

// Returns a copy, so callers can walk it without holding the lock.
std::vector<TimerCall> TimerCallsSoFar() {
  std::lock_guard<std::mutex> guard(TimerCallsLock);
  return TimerCalls;
}

// Waits without pumping (the timers are the worker's) until count calls have come.
bool WaitForTimerCalls(size_t count) {
  const DWORD start = ::GetTickCount();
  while (TimerCallsSoFar().size() < count) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (::GetTickCount() - start > kPumpTimeoutMs) return false;
    ::Sleep(kPumpSliceMs);
  }
  return true;
}

// At the 10 ms interval used below, this leaves room for about 30 repeats.
constexpr DWORD kTimerQuietMs = 300;  // many short intervals: a repeat would show

TEST_F(Worker, TimersStartedByAMarshalledCallFireOnceEachOnIt) {
  struct Started {
    uint32_t interval;
    uint32_t userValue;
    uint32_t timerId;
  };
  Started timers[] = {{0, 0x5EED0000u, 0}, {10, 0x5EED0010u, 0}};  // 0 goes to the system unchanged
  // Starting them inside a call makes the timers the worker's, so their callbacks are due there
  // and not on the test thread.
  ASSERT_TRUE(RunOnContext(id_, [&] {
    for (Started& timer : timers) {
      EXPECT_EQ(VantorTimerStart(&timer.timerId, timer.interval, NoteTimerCall, timer.userValue), VANTOR_OK);
    }
  }));
  // The check below matches calls to timers by id alone, so equal ids would make it meaningless.
  ASSERT_NE(timers[0].timerId, timers[1].timerId);
  ASSERT_TRUE(WaitForTimerCalls(2));
  ::Sleep(kTimerQuietMs);
  ASSERT_TRUE(RunOnContext(id_, nullptr));  // whatever had expired has been dispatched

  const std::vector<TimerCall> calls = TimerCallsSoFar();
  // The total catches repeats as well as a call with an id that belongs to neither timer.
  ASSERT_EQ(calls.size(), 2u);
  for (const Started& timer : timers) {
    SCOPED_TRACE(timer.interval);
    int seen = 0;
    for (const TimerCall& call : calls) {
      if (call.timerId != timer.timerId) continue;
      ++seen;
      EXPECT_EQ(call.userValue, timer.userValue);
      EXPECT_EQ(call.threadId, id_);
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(VantorTimerStop(timer.timerId), VANTOR_ERROR) << "a fired timer is no longer pending";
  }
}

TEST_F(Worker, ItsTimerStoppedFromAnotherThreadNeverCallsBack) {
  constexpr uint32_t kIntervalMs = 100;
  uint32_t timerId = 0;
  ASSERT_TRUE(RunOnContext(
      id_, [&] { EXPECT_EQ(VantorTimerStart(&timerId, kIntervalMs, NoteTimerCall, 1), VANTOR_OK); }));
  // Made from the test thread well within the 100 ms interval; the second stop fails because the
  // first already removed the timer.
  EXPECT_EQ(VantorTimerStop(timerId), VANTOR_OK);
  EXPECT_EQ(VantorTimerStop(timerId), VANTOR_ERROR);
  ::Sleep(kIntervalMs + kTimerQuietMs);
  ASSERT_TRUE(RunOnContext(id_, nullptr));
  EXPECT_TRUE(TimerCallsSoFar().empty());
}

// ---- Capacity -----------------------------------------------------------------

constexpr SIZE_T kWorkerStackReserve = 1024 * 1024;  // the library's, documented for handlers
// Far more than the 2 MB reserve of this default-linked program allows, and
// within what a 32-bit process under Wine (whose threads also take a stack of
// its own each) has room for.
constexpr int kManyWorkers = 850;

// The stack reserve of the calling thread: from the bottom of its reserved
// region to its base.
SIZE_T OwnStackReserve() {
  MEMORY_BASIC_INFORMATION region = {};
  const int local = 0;
  ::VirtualQuery(&local, &region, sizeof region);
  const auto* tib = reinterpret_cast<const NT_TIB*>(::NtCurrentTeb());
  return static_cast<SIZE_T>(static_cast<const BYTE*>(tib->StackBase) -
                             static_cast<const BYTE*>(region.AllocationBase));
}

TEST(WorkerCapacity, WorkersReserveTheLibrarysStackNotTheExecutables) {
  uint32_t id = 0;
  HWND window = nullptr;
  ASSERT_EQ(VantorThreadCreate(&id, &window, Handler), VANTOR_OK);
  SIZE_T reserve = 0;
  ASSERT_TRUE(RunOnContext(id, [&] { reserve = OwnStackReserve(); }));
  EXPECT_EQ(reserve, kWorkerStackReserve);
  EXPECT_GT(OwnStackReserve(), kWorkerStackReserve) << "this program's own threads reserve more";
  EXPECT_EQ(VantorThreadDestroy(id), VANTOR_OK);
}

TEST(WorkerCapacity, ManyWorkersFitInADefaultLinked32BitHost) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < kManyWorkers; ++i) {
    uint32_t id = 0;
    HWND window = nullptr;
    if (VantorThreadCreate(&id, &window, Handler) != VANTOR_OK) break;
    ids.push_back(id);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kManyWorkers));
  for (uint32_t id : ids) EXPECT_EQ(VantorThreadDestroy(id), VANTOR_OK);
  EXPECT_FALSE(ContextClassRegistered());
}

// ---- Creation failures --------------------------------------------------------

TEST(WorkerCreation, ANullHandlerFailsAndWritesNothing) {
  uint32_t id = kUntouchedId;
  HWND window = kUntouchedWindow;
  EXPECT_EQ(VantorThreadCreate(&id, &window, nullptr), VANTOR_ERROR);
  // A null handler is refused before any output is touched, unlike a failed handshake, which sets
  // the id to 0.
  EXPECT_EQ(id, kUntouchedId);
  EXPECT_EQ(window, kUntouchedWindow);
  EXPECT_FALSE(ContextClassRegistered());
}

TEST(WorkerCreation, NoWindowFailsAfterTheHandshakeTimeOut) {
  // Takes the library's class name under its own module first, so the worker cannot make its
  // context window and the creator waits in vain.
  ASSERT_TRUE(RegisterSquatterClass());
  uint32_t id = kUntouchedId;
  HWND window = kUntouchedWindow;
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(VantorThreadCreate(&id, &window, Handler), VANTOR_ERROR);
  EXPECT_GE(::GetTickCount() - start, kHandshakeMs - kTimingSlackMs);
  // Only the id is reset on this path; the window output keeps what the caller put there.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(window, kUntouchedWindow);
  EXPECT_EQ(HandlerCalls, 0);
  ::UnregisterClassA(kClassName, VantorModule());
}

// Holds the next thread that starts in its attach notification until its
// creator has given up on it (or kThreadEndMs at most), so that the worker
// signals only after that.
std::atomic<bool> HoldNextThread{false};
std::atomic<DWORD> DelayedThreadId{0};
const vantor::ScopedHandle CreatorGaveUp(::CreateEventA(nullptr, TRUE, FALSE, nullptr));

void NTAPI DelayThreadStart(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH || !HoldNextThread.exchange(false)) return;
  DelayedThreadId = ::GetCurrentThreadId();
  ::WaitForSingleObject(CreatorGaveUp.Get(), kThreadEndMs);
}

// The linker sorts .CRT$XL sections by suffix, which puts this pointer inside the runtime's TLS
// callback array. Nothing refers to it by name, so "used" keeps it from being dropped.
extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK DelayThreadStartCallback =
    DelayThreadStart;

TEST(WorkerCreation, ALateWorkerTakesItsWindowDownAndEnds) {
  uint32_t id = kUntouchedId;
  HWND window = kUntouchedWindow;
  ::ResetEvent(CreatorGaveUp.Get());
  HoldNextThread = true;
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(VantorThreadCreate(&id, &window, Handler), VANTOR_ERROR);
  EXPECT_GE(::GetTickCount() - start, kHandshakeMs - kTimingSlackMs);
  ::SetEvent(CreatorGaveUp.Get());
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(window, kUntouchedWindow);
  ASSERT_NE(DelayedThreadId, 0u) << "the worker start was not held";

  vantor::ScopedHandle late = OpenWorker(DelayedThreadId);
  ASSERT_TRUE(late.IsValid());
  ASSERT_EQ(::WaitForSingleObject(late.Get(), kThreadEndMs), WAIT_OBJECT_0);
  EXPECT_FALSE(ContextClassRegistered()) << "no orphan context window is left";
  EXPECT_EQ(VantorChangeContext(DelayedThreadId, RunTask, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(HandlerCalls, 0);
}

}  // namespace
