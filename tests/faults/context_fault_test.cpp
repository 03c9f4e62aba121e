// Bad input to the contexts: calls whose function is no code, stray and
// replayed WM_CONTEXT_CALL messages, and a last shut-down made on another
// thread than the first start-up.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/context/context_test_support.h"
#include "tests/stress/heap_usage.h"

namespace {

using context_test::FindContextWindow;
using context_test::Pass;
using context_test::PumpPending;
using context_test::PumpUntil;
using context_test::RunOnContext;
using stress_test::HeapBytesInUse;

constexpr UINT kContextCall = VANTOR_WM_CONTEXT_CALL;
constexpr size_t kHeapSlackBytes = 16 * 1024;

std::atomic<int> Runs{0};
void VANTOR_API CountRun(uintptr_t, uintptr_t) { ++Runs; }

LRESULT VANTOR_API IgnoreMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The shape of the library's record, as a stranger might forge it.
struct ForgedRecord {
  VantorContextCallProc function;
  uint32_t first;
  uint32_t second;
};

class Worker {
 public:
  Worker() { EXPECT_EQ(VantorThreadCreate(&id_, &window_, IgnoreMessage), VANTOR_OK); }
  ~Worker() { EXPECT_EQ(VantorThreadDestroy(id_), VANTOR_OK); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  uint32_t Id() const { return id_; }
  HWND Window() const { return window_; }
  // A good call behind everything queued so far has run: the worker is alive
  // and has dispatched all that came before.
  bool Drained() const {
    return RunOnContext(id_, [] {});
  }

 private:
  uint32_t id_ = 0;
  HWND window_ = nullptr;
};

// Addresses that are no code: small numbers, the kernel's half, memory that
// was released, and data that cannot be run.
TEST(CallRecordFaults, FunctionsThatAreNoCodeAreSkippedAndTheirRecordsFreed) {
  void* released = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(released, nullptr);
  ASSERT_TRUE(::VirtualFree(released, 0, MEM_RELEASE));
  const uintptr_t badFunctions[] = {1, 0xFFFF, 0x80000000u, 0xFFFFFFF0u,
                                    reinterpret_cast<uintptr_t>(released)};

  Worker worker;
  ASSERT_TRUE(worker.Drained());
  constexpr int kRounds = 200;
  const size_t heapBefore = HeapBytesInUse();
  for (int round = 0; round < kRounds; ++round) {
    for (uintptr_t bad : badFunctions) {
      auto function = reinterpret_cast<VantorContextCallProc>(bad);
      ASSERT_EQ(VantorChangeContext(worker.Id(), function, 1, 2), VANTOR_OK) << std::hex << bad;
    }
  }
  ASSERT_TRUE(worker.Drained()) << "the worker died on a bad function";
  EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapSlackBytes) << "skipped records were not freed";
  EXPECT_EQ(VantorChangeContext(worker.Id(), nullptr, 1, 2), VANTOR_ERROR);
}

// 0x800A sent or posted by someone other than the library: never run, never
// freed, whatever lParam holds.
TEST(StrayContextCallFaults, ForgedAndBogusRecordsAreIgnored) {
  Worker worker;
  auto* forged = new ForgedRecord{CountRun, 0, 0};
  ForgedRecord onStack = {CountRun, 0, 0};
  const LPARAM bogus[] = {0, 1, static_cast<LPARAM>(0xDEADBEEF), reinterpret_cast<LPARAM>(forged),
                          reinterpret_cast<LPARAM>(&onStack)};
  Runs = 0;
  for (LPARAM lParam : bogus) {
    EXPECT_TRUE(::PostMessageA(worker.Window(), kContextCall, 0, lParam));
    EXPECT_EQ(VantorPostMessage(worker.Id(), kContextCall, 0, static_cast<uint32_t>(lParam)), VANTOR_OK);
    EXPECT_EQ(VantorSendMessage(worker.Id(), kContextCall, 0, static_cast<uint32_t>(lParam)), VANTOR_OK);
    DWORD_PTR result = 0;
    EXPECT_EQ(VantorSendMessageTimeout(worker.Id(), kContextCall, 0, static_cast<uint32_t>(lParam),
                                       SMTO_NORMAL, 5000, &result),
              VANTOR_OK);
  }
  ASSERT_TRUE(worker.Drained());
  EXPECT_EQ(Runs.load(), 0);
  // Still ours and intact: the library freed neither.
  EXPECT_EQ(forged->function, CountRun);
  EXPECT_EQ(onStack.function, CountRun);
  delete forged;
}

// 0x8009 sent to a worker's window passes by its message loop: the handler
// gets it as an ordinary message and the worker runs on. (Posted, to the window
// or the thread, it ends the loop: tests/context/worker_thread_test.cpp.)
TEST(StrayContextCallFaults, StopMessageSentToTheWindowDoesNotStopTheWorker) {
  static std::atomic<int> seen{0};
  struct Handler {
    static LRESULT VANTOR_API Note(HWND, UINT message, WPARAM, LPARAM) {
      if (message == VANTOR_WM_CONTEXT_STOP) ++seen;
      return 0;
    }
  };
  seen = 0;
  uint32_t id = 0;
  HWND window = nullptr;
  ASSERT_EQ(VantorThreadCreate(&id, &window, Handler::Note), VANTOR_OK);
  EXPECT_EQ(VantorSendMessage(id, VANTOR_WM_CONTEXT_STOP, 0, 0), VANTOR_OK);
  EXPECT_EQ(::SendMessageA(window, VANTOR_WM_CONTEXT_STOP, 0, 0), 0);
  DWORD_PTR result = 1;
  EXPECT_EQ(VantorSendMessageTimeout(id, VANTOR_WM_CONTEXT_STOP, 0, 0, SMTO_NORMAL, 5000, &result),
            VANTOR_OK);
  EXPECT_TRUE(RunOnContext(id, [] {})) << "the worker stopped";
  EXPECT_EQ(seen.load(), 3);
  EXPECT_EQ(VantorThreadDestroy(id), VANTOR_OK);
}

// A stray WM_QUIT ends a worker's loop without its own clean-up; calls to it
// then fail (and are freed), and its destroy completes at once.
TEST(StrayContextCallFaults, QuitMessageEndsAWorkerThatCanStillBeDestroyed) {
  uint32_t id = 0;
  HWND window = nullptr;
  ASSERT_EQ(VantorThreadCreate(&id, &window, IgnoreMessage), VANTOR_OK);
  HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(::PostThreadMessageA(id, WM_QUIT, 0, 0));
  ASSERT_EQ(::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  ::CloseHandle(thread);
  const size_t heapBefore = HeapBytesInUse();
  constexpr int kCalls = 500;
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(VantorChangeContext(id, CountRun, 0, 0), VANTOR_ERROR);
  EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapSlackBytes) << "refused calls were not freed";
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(VantorThreadDestroy(id), VANTOR_OK);
  EXPECT_LT(::GetTickCount() - start, 5000u) << "the destroy waited for a thread that had ended";
  EXPECT_EQ(VantorSendMessage(id, WM_NULL, 0, 0), VANTOR_ERROR);
}

// A genuine record posted a second time by a stranger runs once and is freed
// once.
TEST(StrayContextCallFaults, AReplayedRecordRunsOnce) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  const HWND main = FindContextWindow(::GetCurrentThreadId());
  ASSERT_NE(main, nullptr);
  Runs = 0;
  ASSERT_EQ(VantorYield(CountRun, 0, 0), VANTOR_OK);
  MSG queued;
  ASSERT_TRUE(::PeekMessageA(&queued, main, kContextCall, kContextCall, PM_NOREMOVE));
  ASSERT_NE(queued.lParam, 0);
  ASSERT_TRUE(::PostMessageA(main, kContextCall, 0, queued.lParam));
  ASSERT_TRUE(::PostMessageA(main, kContextCall, 0, queued.lParam));
  PumpPending();
  EXPECT_EQ(Runs.load(), 1);
  // The freed record's memory may serve the next call; its replay still
  // belongs to the old message, and neither runs the new call twice.
  ASSERT_EQ(VantorYield(CountRun, 0, 0), VANTOR_OK);
  PumpPending();
  EXPECT_EQ(Runs.load(), 2);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
}

// The last shut-down on another thread than the first start-up cannot
// destroy the main context window there; the library must still start again
// afterwards, and the old window goes when its owner next dispatches.
TEST(LifecycleFaults, LastShutDownOnAnotherThreadLeavesTheLibraryRestartable) {
  HANDLE step = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD firstThread = 0;
  std::atomic<bool> windowGone{false};
  std::thread first([&] {
    firstThread = ::GetCurrentThreadId();
    EXPECT_EQ(VantorStartup(), VANTOR_OK);
    ::SetEvent(done);
    ::WaitForSingleObject(step, INFINITE);
    EXPECT_EQ(VantorShutdown(), VANTOR_OK);  // not the last one
    ::SetEvent(done);
    ::WaitForSingleObject(step, INFINITE);
    windowGone = PumpUntil([&] { return FindContextWindow(firstThread) == nullptr; });
    ::SetEvent(done);
  });
  ASSERT_EQ(::WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
  std::thread([] { EXPECT_EQ(VantorStartup(), VANTOR_OK); }).join();
  ::SetEvent(step);
  ASSERT_EQ(::WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
  std::thread([] { EXPECT_EQ(VantorShutdown(), VANTOR_OK); }).join();  // the last one
  EXPECT_EQ(VantorYieldToMain(CountRun, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorSendMessage(firstThread, WM_NULL, 0, 0), VANTOR_ERROR);

  ::SetEvent(step);
  ASSERT_EQ(::WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  first.join();
  EXPECT_TRUE(windowGone.load()) << "the old main window outlived its owner's dispatching";

  Runs = 0;
  ASSERT_EQ(VantorStartup(), VANTOR_OK) << "the library cannot start again";
  ASSERT_EQ(VantorYieldToMain(CountRun, 0, 0), VANTOR_OK);
  EXPECT_TRUE(PumpUntil([] { return Runs.load() == 1; }));
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(context_test::ContextClassRegistered());
  ::CloseHandle(step);
  ::CloseHandle(done);
}

}  // namespace
