// Marshalled calls with a discard (VantorChangeContextEx and its kin): every
// accepted call gets exactly one of its run and its discard, on the thread and
// at the moment the interface states, and never under a library lock; a call
// refused at once gets neither.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/context/context_test_support.h"

namespace {

using context_test::PumpPending;
using context_test::PumpUntil;

constexpr uint32_t kUnknownThreadId = 0xFFFFFFF0u;
constexpr uint32_t kInstance = 0x2900u;
constexpr uint32_t kUnboundInstance = 0x2901u;
constexpr DWORD kLockProbeMs = 5000;
constexpr int kCallsPerPath = 3;
// Never code: no page is mapped this low.
const VantorCallRun kNoCode = reinterpret_cast<VantorCallRun>(static_cast<uintptr_t>(0x10));

DWORD ThisThread() { return ::GetCurrentThreadId(); }

// The counting context: how often each half was called, and where.
struct Counted {
  std::atomic<int> runs{0};
  std::atomic<int> discards{0};
  std::atomic<DWORD> ranOn{0};
  std::atomic<DWORD> discardedOn{0};
  std::function<void()> onDiscard;  // runs inside the discard, when set
};

void VANTOR_API CountRun(void* context) {
  auto* counted = static_cast<Counted*>(context);
  counted->ranOn = ThisThread();
  ++counted->runs;
}

void VANTOR_API CountDiscard(void* context) {
  auto* counted = static_cast<Counted*>(context);
  counted->discardedOn = ThisThread();
  if (counted->onDiscard) counted->onDiscard();
  ++counted->discards;
}

LRESULT VANTOR_API IgnoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A worker of the C interface, destroyed with the object.
class CWorker {
 public:
  CWorker() { EXPECT_EQ(VantorThreadCreate(&threadId_, &window_, IgnoreMessages), VANTOR_OK); }
  ~CWorker() { Destroy(); }
  CWorker(const CWorker&) = delete;
  CWorker& operator=(const CWorker&) = delete;
  VantorResult Destroy() {
    const uint32_t threadId = threadId_;
    threadId_ = 0;
    return threadId != 0 ? VantorThreadDestroy(threadId) : VANTOR_OK;
  }
  uint32_t id() const { return threadId_; }
  HWND window() const { return window_; }

 private:
  uint32_t threadId_ = 0;
  HWND window_ = nullptr;
};

// Whether the library's locks are free: another thread makes a start-up and
// shut-down pair (the lifecycle lock), looks up a context (the context lock)
// and queues a call with a discard (the call lock) in time.
bool LibraryLocksAreFree(uint32_t liveContext) {
  HANDLE done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread probe([&] {
    VantorStartup();
    VantorShutdown();
    Counted counted;
    VantorSendMessage(kUnknownThreadId, WM_NULL, 0, 0);
    if (VantorChangeContextEx(liveContext, CountRun, CountDiscard, &counted) == VANTOR_OK) {
      while (counted.runs + counted.discards == 0) ::Sleep(1);
    }
    ::SetEvent(done);
  });
  const bool free = ::WaitForSingleObject(done, kLockProbeMs) == WAIT_OBJECT_0;
  probe.join();  // if a lock was held, it is released once the discard returns
  ::CloseHandle(done);
  return free;
}

class CallDiscard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VantorStartup(), VANTOR_OK); }
  void TearDown() override {
    if (started_) VantorShutdown();
  }
  void ShutDown() {
    started_ = false;
    EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  }

  bool started_ = true;
};

// ---- Run ----------------------------------------------------------------------

TEST_F(CallDiscard, EachRouteRunsOnceOnItsContextAndNeverDiscards) {
  CWorker worker;
  ASSERT_EQ(VantorBindInstanceToContext(kInstance, worker.id()), VANTOR_OK);
  struct Route {
    const char* name;
    std::function<VantorResult(Counted*)> queue;
    bool fromOtherThread;
    DWORD expectedThread;
  };
  const Route routes[] = {
      {"ChangeContextEx",
       [&](Counted* c) { return VantorChangeContextEx(worker.id(), CountRun, CountDiscard, c); }, true,
       worker.id()},
      {"ChangeContextByInstanceEx",
       [&](Counted* c) { return VantorChangeContextByInstanceEx(kInstance, CountRun, CountDiscard, c); },
       true, worker.id()},
      {"YieldToMainEx", [](Counted* c) { return VantorYieldToMainEx(CountRun, CountDiscard, c); }, true,
       ThisThread()},
      {"YieldEx", [](Counted* c) { return VantorYieldEx(CountRun, CountDiscard, c); }, false, ThisThread()},
      {"null discard", [&](Counted* c) { return VantorChangeContextEx(worker.id(), CountRun, nullptr, c); },
       true, worker.id()},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    Counted counted;
    VantorResult queued = VANTOR_ERROR;
    if (route.fromOtherThread) {
      std::thread([&] { queued = route.queue(&counted); }).join();
    } else {
      queued = route.queue(&counted);
    }
    ASSERT_EQ(queued, VANTOR_OK);
    ASSERT_TRUE(PumpUntil([&] { return counted.runs == 1; }));
    PumpPending();
    EXPECT_EQ(counted.runs, 1);
    EXPECT_EQ(counted.discards, 0);
    EXPECT_EQ(counted.ranOn, route.expectedThread);
  }
}

// Calls with and without a discard share one queue: they run in the order queued.
TEST_F(CallDiscard, RunsInQueueOrderWithThePlainCalls) {
  static std::string order;
  order.clear();
  struct Step {
    static void VANTOR_API Plain(uintptr_t letter, uintptr_t) { order += static_cast<char>(letter); }
    static void VANTOR_API Run(void* letter) { order += *static_cast<const char*>(letter); }
  };
  static const char kB = 'b';
  static const char kD = 'd';
  ASSERT_EQ(VantorYield(Step::Plain, 'a', 0), VANTOR_OK);
  ASSERT_EQ(VantorYieldEx(Step::Run, nullptr, const_cast<char*>(&kB)), VANTOR_OK);
  ASSERT_EQ(VantorYield(Step::Plain, 'c', 0), VANTOR_OK);
  ASSERT_EQ(VantorYieldToMainEx(Step::Run, nullptr, const_cast<char*>(&kD)), VANTOR_OK);
  ASSERT_TRUE(PumpUntil([] { return order.size() == 4; }));
  EXPECT_EQ(order, "abcd");
}

// ---- Refused at once: neither half is called -----------------------------------

TEST_F(CallDiscard, RefusedCallCallsNeither) {
  CWorker worker;
  ASSERT_EQ(VantorBindInstanceToContext(kInstance, worker.id()), VANTOR_OK);
  struct Case {
    const char* name;
    std::function<VantorResult(Counted*)> queue;
  };
  const Case cases[] = {
      {"ChangeContextEx null run",
       [&](Counted* c) { return VantorChangeContextEx(worker.id(), nullptr, CountDiscard, c); }},
      {"ChangeContextByInstanceEx null run",
       [](Counted* c) { return VantorChangeContextByInstanceEx(kInstance, nullptr, CountDiscard, c); }},
      {"YieldToMainEx null run", [](Counted* c) { return VantorYieldToMainEx(nullptr, CountDiscard, c); }},
      {"YieldEx null run", [](Counted* c) { return VantorYieldEx(nullptr, CountDiscard, c); }},
      {"unknown thread",
       [](Counted* c) { return VantorChangeContextEx(kUnknownThreadId, CountRun, CountDiscard, c); }},
      {"thread 0", [](Counted* c) { return VantorChangeContextEx(0, CountRun, CountDiscard, c); }},
      {"unbound instance",
       [](Counted* c) {
         return VantorChangeContextByInstanceEx(kUnboundInstance, CountRun, CountDiscard, c);
       }},
      {"yield from a thread without a context",
       [](Counted* c) {
         VantorResult result = VANTOR_OK;
         std::thread([&] { result = VantorYieldEx(CountRun, CountDiscard, c); }).join();
         return result;
       }},
  };
  Counted counted[sizeof cases / sizeof cases[0]];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].queue(&counted[i]), VANTOR_ERROR);
  }
  // Whatever had been queued would have run or been discarded by now.
  PumpPending();
  EXPECT_EQ(worker.Destroy(), VANTOR_OK);
  ShutDown();
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(counted[i].runs, 0);
    EXPECT_EQ(counted[i].discards, 0);
  }
  // Not started: no main context.
  Counted notStarted;
  EXPECT_EQ(VantorYieldToMainEx(CountRun, CountDiscard, &notStarted), VANTOR_ERROR);
  EXPECT_EQ(notStarted.runs + notStarted.discards, 0);
}

// ---- Discarded by a worker's end -------------------------------------------------

// Calls queued where they can no longer run: behind a WM_QUIT, or to a
// window its handler let WM_CLOSE destroy. Each is discarded once on the
// worker thread, before VantorThreadDestroy returns.
TEST_F(CallDiscard, WorkersEndDiscardsEveryQueuedCallOnItsThread) {
  struct Path {
    const char* name;
    bool strandFirst;  // stranded before the calls are queued, or after
    std::function<void(HWND window)> strand;
  };
  const Path paths[] = {
      {"behind a WM_QUIT", true, [](HWND) { ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0); }},
      {"to a window closed by its handler", false,
       [](HWND window) { ::SendMessageA(window, WM_CLOSE, 0, 0); }},
  };
  uint32_t instance = kInstance;
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Counted byThread;
    Counted byInstance;
    Counted byYield;
    CWorker worker;
    const uint32_t workerThread = worker.id();
    ASSERT_EQ(VantorBindInstanceToContext(++instance, worker.id()), VANTOR_OK);
    ASSERT_TRUE(context_test::RunOnContext(worker.id(), [&] {
      if (path.strandFirst) path.strand(worker.window());
      EXPECT_EQ(VantorChangeContextEx(worker.id(), CountRun, CountDiscard, &byThread), VANTOR_OK);
      EXPECT_EQ(VantorChangeContextByInstanceEx(instance, CountRun, CountDiscard, &byInstance), VANTOR_OK);
      EXPECT_EQ(VantorYieldEx(CountRun, CountDiscard, &byYield), VANTOR_OK);
      if (!path.strandFirst) path.strand(worker.window());
    }));
    // Behind a WM_QUIT the worker ends, and discards, on its own as soon as the
    // call returns; a worker whose window went runs on until its destroy.
    if (!path.strandFirst) {
      EXPECT_EQ(byThread.discards + byInstance.discards + byYield.discards, 0);
    }
    EXPECT_EQ(worker.Destroy(), VANTOR_OK);
    // Counted before the destroy returned.
    for (Counted* counted : {&byThread, &byInstance, &byYield}) {
      EXPECT_EQ(counted->runs, 0);
      EXPECT_EQ(counted->discards, 1);
      EXPECT_EQ(counted->discardedOn, workerThread);
    }
  }
}

TEST_F(CallDiscard, CallsQueuedBeforeTheStopStillRun) {
  Counted counted[kCallsPerPath];
  CWorker worker;
  for (Counted& c : counted)
    ASSERT_EQ(VantorChangeContextEx(worker.id(), CountRun, CountDiscard, &c), VANTOR_OK);
  EXPECT_EQ(worker.Destroy(), VANTOR_OK);
  for (Counted& c : counted) {
    EXPECT_EQ(c.runs, 1);
    EXPECT_EQ(c.discards, 0);
  }
}

// The destroy gives up after its stop wait while the worker is busy; the
// call queued behind the worker's end is discarded once the worker ends.
TEST_F(CallDiscard, WorkerThatOutlivesTheStopWaitDiscardsItsCallsWhenItEnds) {
  constexpr DWORD kThreadEndMs = 10000;
  Counted counted;
  CWorker worker;
  const uint32_t workerThread = worker.id();
  vantor::ScopedHandle thread(::OpenThread(SYNCHRONIZE, FALSE, workerThread));
  ASSERT_TRUE(thread.IsValid());
  HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE busy = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto* task = new context_test::Task;
  task->body = [&] {
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0);
    EXPECT_EQ(VantorYieldEx(CountRun, CountDiscard, &counted), VANTOR_OK);
    ::SetEvent(busy);
    ::WaitForSingleObject(release, INFINITE);
  };
  ASSERT_EQ(VantorChangeContext(workerThread, context_test::RunTask, context_test::Pass(task), 0), VANTOR_OK);
  ASSERT_EQ(::WaitForSingleObject(busy, kThreadEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(worker.Destroy(), VANTOR_ERROR_TIMEOUT);
  EXPECT_EQ(counted.runs + counted.discards, 0) << "the worker still runs";
  ::SetEvent(release);
  ASSERT_EQ(::WaitForSingleObject(thread.Get(), kThreadEndMs), WAIT_OBJECT_0);
  EXPECT_EQ(counted.runs, 0);
  EXPECT_EQ(counted.discards, 1);
  EXPECT_EQ(counted.discardedOn, workerThread);
  delete task;
  ::CloseHandle(busy);
  ::CloseHandle(release);
}

// ---- Discarded by the last shut-down ----------------------------------------------

TEST_F(CallDiscard, LastShutdownDiscardsTheMainContextsCallsBeforeItReturns) {
  Counted toMain;
  Counted byThread;
  Counted byInstance;
  ASSERT_EQ(VantorYieldToMainEx(CountRun, CountDiscard, &toMain), VANTOR_OK);
  ASSERT_EQ(VantorChangeContextEx(ThisThread(), CountRun, CountDiscard, &byThread), VANTOR_OK);
  ASSERT_EQ(VantorBindInstanceToContext(kInstance, 0), VANTOR_OK);
  ASSERT_EQ(VantorChangeContextByInstanceEx(kInstance, CountRun, CountDiscard, &byInstance), VANTOR_OK);
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  ASSERT_EQ(VantorShutdown(), VANTOR_OK);  // not the last: nothing is discarded
  for (Counted* counted : {&toMain, &byThread, &byInstance}) EXPECT_EQ(counted->discards, 0);
  ShutDown();
  for (Counted* counted : {&toMain, &byThread, &byInstance}) {
    EXPECT_EQ(counted->discards, 1);
    EXPECT_EQ(counted->discardedOn, ThisThread());
  }
  PumpPending();
  for (Counted* counted : {&toMain, &byThread, &byInstance}) {
    EXPECT_EQ(counted->runs, 0);
    EXPECT_EQ(counted->discards, 1);
  }
}

// The main thread ended with calls queued: its main context goes with it, and
// the calls are discarded there as it ends; the last shut-down, made on
// another thread, has nothing left to discard.
TEST(CallDiscardMainThread, CallsOfAMainThreadThatEndedAreDiscardedAsItEnds) {
  Counted counted;
  DWORD ended = 0;
  std::thread([&] {
    ended = ::GetCurrentThreadId();
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
    ASSERT_EQ(VantorYieldEx(CountRun, CountDiscard, &counted), VANTOR_OK);
  }).join();
  EXPECT_EQ(counted.runs, 0);
  EXPECT_EQ(counted.discards, 1);
  EXPECT_EQ(counted.discardedOn, ended);
  ASSERT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_EQ(counted.runs, 0);
  EXPECT_EQ(counted.discards, 1);
}

// ---- A run that is no code ----------------------------------------------------------

TEST_F(CallDiscard, RunThatIsNoCodeIsDiscardedOnTheTargetThreadInstead) {
  CWorker worker;
  Counted onWorker;
  Counted onMain;
  ASSERT_EQ(VantorChangeContextEx(worker.id(), kNoCode, CountDiscard, &onWorker), VANTOR_OK);
  ASSERT_EQ(VantorYieldEx(kNoCode, CountDiscard, &onMain), VANTOR_OK);
  ASSERT_TRUE(PumpUntil([&] { return onWorker.discards == 1 && onMain.discards == 1; }));
  EXPECT_EQ(onWorker.discardedOn, worker.id());
  EXPECT_EQ(onMain.discardedOn, ThisThread());
  EXPECT_EQ(worker.Destroy(), VANTOR_OK);
  EXPECT_EQ(onWorker.discards, 1);
}

// ---- No library lock is held while a discard runs ------------------------------------

TEST_F(CallDiscard, DiscardsRunWithNoLibraryLockHeld) {
  CWorker probeTarget;  // lives through both discards
  std::atomic<int> free{0};
  auto probe = [&] {
    if (LibraryLocksAreFree(probeTarget.id())) ++free;
  };
  Counted onWorkerEnd;
  onWorkerEnd.onDiscard = probe;
  {
    CWorker worker;
    ASSERT_TRUE(context_test::RunOnContext(worker.id(), [&] {
      ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0);
      EXPECT_EQ(VantorYieldEx(CountRun, CountDiscard, &onWorkerEnd), VANTOR_OK);
    }));
  }
  EXPECT_EQ(onWorkerEnd.discards, 1);
  Counted onShutdown;
  onShutdown.onDiscard = probe;
  ASSERT_EQ(VantorYieldToMainEx(CountRun, CountDiscard, &onShutdown), VANTOR_OK);
  ShutDown();
  EXPECT_EQ(onShutdown.discards, 1);
  EXPECT_EQ(free, 2);
}

}  // namespace
