// Contexts under load: marshalled calls from several posters to many
// workers, workers made and destroyed from several threads at once, and
// start-up and shut-down racing on two threads.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/message_pump.h"
#include "tests/context/context_test_support.h"
#include "tests/stress/heap_usage.h"

namespace {

using context_test::ContextClassRegistered;
using context_test::FindContextWindow;
using context_test::PumpUntil;
using stress_test::HeapBytesInUse;

constexpr int kWorkers = 16;
constexpr int kPosters = 4;
constexpr int kCallsPerWorker = 10000;
constexpr int kCallsPerPoster = kCallsPerWorker / kPosters;
constexpr int kQueuedPerPoster = 500;  // queued behind a blocked call at destroy
constexpr DWORD kDrainTimeoutMs = 45000;
constexpr int kPostAttempts = 1000;  // a full queue is retried, not counted as lost
// The records, map nodes and thread bookkeeping of a round are far larger;
// what remains is the runtime's own caching.
constexpr size_t kHeapSlackBytes = 16 * 1024;

LRESULT VANTOR_API IgnoreMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

struct CallLedger {
  DWORD workerThread[kWorkers] = {};
  // Touched only by the worker that owns the row.
  int ran[kWorkers][kPosters] = {};
  int nextSequence[kWorkers][kPosters] = {};
  std::atomic<long> total{0};
  std::atomic<int> wrongThread{0};
  std::atomic<int> outOfOrder{0};
  HANDLE gate = nullptr;  // a blocker call waits here
};

CallLedger* Ledger = nullptr;

uint32_t Tag(int worker, int poster) { return static_cast<uint32_t>(worker * kPosters + poster); }

void VANTOR_API CountCall(uintptr_t tag, uintptr_t sequence) {
  const int worker = static_cast<int>(tag) / kPosters;
  const int poster = static_cast<int>(tag) % kPosters;
  if (::GetCurrentThreadId() != Ledger->workerThread[worker]) ++Ledger->wrongThread;
  if (static_cast<int>(sequence) != Ledger->nextSequence[worker][poster]) ++Ledger->outOfOrder;
  Ledger->nextSequence[worker][poster] = static_cast<int>(sequence) + 1;
  ++Ledger->ran[worker][poster];
  ++Ledger->total;
}

void VANTOR_API WaitAtGate(uintptr_t, uintptr_t) { ::WaitForSingleObject(Ledger->gate, kDrainTimeoutMs); }

// Posts one call, retrying while the target's queue is full.
bool Post(uint32_t threadId, VantorContextCallProc function, uint32_t first, uint32_t second) {
  for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
    if (VantorChangeContext(threadId, function, first, second) == VANTOR_OK) return true;
    ::Sleep(1);
  }
  return false;
}

TEST(ContextStress, SixteenWorkersRunEveryCallOnceInOrderThenStopWithCallsQueued) {
  CallLedger ledger;
  Ledger = &ledger;
  ledger.gate = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const size_t heapBefore = HeapBytesInUse();

  uint32_t ids[kWorkers] = {};
  for (int w = 0; w < kWorkers; ++w) {
    HWND window = nullptr;
    ASSERT_EQ(VantorThreadCreate(&ids[w], &window, IgnoreMessage), VANTOR_OK);
    ledger.workerThread[w] = ids[w];
  }

  std::atomic<int> lost{0};
  auto postRange = [&](int poster, int from, int to) {
    for (int sequence = from; sequence < to; ++sequence) {
      for (int w = 0; w < kWorkers; ++w) {
        if (!Post(ids[w], CountCall, Tag(w, poster), static_cast<uint32_t>(sequence))) ++lost;
      }
    }
  };
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) posters.emplace_back(postRange, p, 0, kCallsPerPoster);
  for (std::thread& poster : posters) poster.join();
  posters.clear();
  ASSERT_EQ(lost.load(), 0);

  const long firstRound = static_cast<long>(kWorkers) * kCallsPerWorker;
  const DWORD start = ::GetTickCount();
  while (ledger.total.load() < firstRound && ::GetTickCount() - start < kDrainTimeoutMs) ::Sleep(10);
  ASSERT_EQ(ledger.total.load(), firstRound);

  // Second round: each worker blocked on the gate, more calls queued behind
  // it, then all workers destroyed at once while posters keep on posting.
  for (int w = 0; w < kWorkers; ++w) ASSERT_TRUE(Post(ids[w], WaitAtGate, 0, 0));
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back(postRange, p, kCallsPerPoster, kCallsPerPoster + kQueuedPerPoster);
  }
  for (std::thread& poster : posters) poster.join();
  posters.clear();
  ASSERT_EQ(lost.load(), 0);

  std::atomic<bool> destroying{true};
  std::atomic<long> latePosts{0};
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      int sequence = kCallsPerPoster + kQueuedPerPoster;
      while (destroying.load()) {
        bool any = false;
        for (int w = 0; w < kWorkers; ++w) {
          if (VantorChangeContext(ids[w], CountCall, Tag(w, p), static_cast<uint32_t>(sequence)) ==
              VANTOR_OK) {
            any = true;
            ++latePosts;
          }
        }
        // A worker that missed a call must not see the next one out of order.
        if (!any) break;
        ++sequence;
      }
    });
  }
  std::vector<std::thread> destroyers;
  for (int w = 0; w < kWorkers; ++w) {
    destroyers.emplace_back([&, w] { EXPECT_EQ(VantorThreadDestroy(ids[w]), VANTOR_OK); });
  }
  // Open the gate once no worker can be reached any more: every stop is queued.
  ASSERT_TRUE(PumpUntil([&] {
    for (int w = 0; w < kWorkers; ++w) {
      if (VantorPostMessage(ids[w], WM_NULL, 0, 0) == VANTOR_OK) return false;
    }
    return true;
  }));
  ::SetEvent(ledger.gate);
  for (std::thread& destroyer : destroyers) destroyer.join();
  destroying = false;
  for (std::thread& poster : posters) poster.join();

  EXPECT_EQ(ledger.wrongThread.load(), 0);
  EXPECT_EQ(ledger.outOfOrder.load(), 0) << "a late call may be dropped, never reordered";
  long ranInTotal = 0;
  for (int w = 0; w < kWorkers; ++w) {
    for (int p = 0; p < kPosters; ++p) {
      EXPECT_GE(ledger.ran[w][p], kCallsPerPoster + kQueuedPerPoster) << "worker " << w << " poster " << p;
      ranInTotal += ledger.ran[w][p];
    }
    EXPECT_EQ(VantorChangeContext(ids[w], CountCall, Tag(w, 0), 0), VANTOR_ERROR);
  }
  EXPECT_LE(ranInTotal,
            firstRound + static_cast<long>(kWorkers) * kPosters * kQueuedPerPoster + latePosts.load());
  EXPECT_FALSE(ContextClassRegistered());
  ::CloseHandle(ledger.gate);
  Ledger = nullptr;
  EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapSlackBytes) << "records or workers leaked";
  std::printf("calls run %ld, late posts %ld\n", ranInTotal, latePosts.load());
}

// Calls queued for the main context when the last shut-down destroys its
// window never run, and their records are freed.
TEST(ContextStress, CallsQueuedForTheMainContextAreFreedAtShutDown) {
  CallLedger ledger;
  Ledger = &ledger;
  const size_t heapBefore = HeapBytesInUse();
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
    std::vector<std::thread> posters;
    std::atomic<int> refused{0};
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kCallsPerPoster; ++i) {
          if (VantorYieldToMain(CountCall, Tag(0, p), static_cast<uint32_t>(i)) != VANTOR_OK) ++refused;
        }
      });
    }
    for (std::thread& poster : posters) poster.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_EQ(VantorShutdown(), VANTOR_OK);
    context_test::PumpPending();
  }
  EXPECT_EQ(ledger.total.load(), 0) << "a call ran after its window was destroyed";
  Ledger = nullptr;
  EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapSlackBytes) << "queued records were not freed";
}

// Workers made and destroyed from several threads at once, each one reached
// by a sent message on its own thread, some destroyed by another thread than
// their creator and some by two threads at once.
TEST(ContextStress, WorkersCreatedAndDestroyedFromSeveralThreads) {
  constexpr int kThreads = 8;
  constexpr int kWorkersPerThread = 30;
  static std::atomic<int> handled{0};
  static std::atomic<int> misplaced{0};
  struct Handler {
    static LRESULT VANTOR_API Note(HWND window, UINT message, WPARAM wParam, LPARAM) {
      if (message != WM_APP + 1) return 0;
      if (::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId() ||
          wParam != ::GetCurrentThreadId()) {
        ++misplaced;
      }
      ++handled;
      return 1;
    }
  };
  handled = 0;
  misplaced = 0;
  const size_t heapBefore = HeapBytesInUse();

  std::mutex poolLock;
  std::vector<uint32_t> pool;  // made by one thread, destroyed by whichever comes
  std::atomic<int> failures{0};
  auto churn = [&](int self) {
    for (int i = 0; i < kWorkersPerThread; ++i) {
      uint32_t id = 0;
      HWND window = nullptr;
      if (VantorThreadCreate(&id, &window, Handler::Note) != VANTOR_OK || window == nullptr ||
          FindContextWindow(id) != window) {
        ++failures;
        continue;
      }
      if (VantorSendMessage(id, WM_APP + 1, id, 0) != VANTOR_OK) ++failures;
      uint32_t victim = id;
      if ((i + self) % 2 == 0) {
        std::lock_guard<std::mutex> guard(poolLock);
        pool.push_back(id);
        victim = pool.front();
        pool.erase(pool.begin());
      }
      if (i % 5 == 0) {
        // Two destroyers for one worker: one stops it, the other finds nothing.
        std::thread twin([victim] { EXPECT_EQ(VantorThreadDestroy(victim), VANTOR_OK); });
        EXPECT_EQ(VantorThreadDestroy(victim), VANTOR_OK);
        twin.join();
      } else {
        EXPECT_EQ(VantorThreadDestroy(victim), VANTOR_OK);
      }
      if (VantorSendMessage(victim, WM_APP + 1, victim, 0) != VANTOR_ERROR) ++failures;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(churn, t);
  for (std::thread& thread : threads) thread.join();
  for (uint32_t id : pool) EXPECT_EQ(VantorThreadDestroy(id), VANTOR_OK);

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(misplaced.load(), 0);
  EXPECT_EQ(handled.load(), kThreads * kWorkersPerThread);
  EXPECT_FALSE(ContextClassRegistered()) << "a window was counted twice or not at all";
  EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapSlackBytes) << "thread records leaked";
}

// Start-up and shut-down in pairs on two threads at once. Whichever thread
// makes the last shut-down, afterwards the library is stopped and a new
// start-up on a third thread makes a working main context.
TEST(ContextStress, StartUpAndShutDownFromTwoThreads) {
  constexpr int kPairs = 5000;
  static std::atomic<int> ranOnMain{0};
  struct Call {
    static void VANTOR_API OnMain(uintptr_t expectedThread, uintptr_t) {
      if (::GetCurrentThreadId() == expectedThread) ++ranOnMain;
    }
  };
  std::atomic<int> failures{0};
  std::atomic<DWORD> racers[2] = {};
  auto pairs = [&](int self) {
    racers[self] = ::GetCurrentThreadId();
    for (int i = 0; i < kPairs; ++i) {
      if (VantorStartup() != VANTOR_OK) ++failures;
      vantor::support::DispatchQueued();
      if (VantorShutdown() != VANTOR_OK) ++failures;
    }
  };
  std::thread first(pairs, 0);
  std::thread second(pairs, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  // No entry of the racing threads may outlive the race.
  for (const std::atomic<DWORD>& racer : racers)
    EXPECT_EQ(VantorSendMessage(racer, WM_NULL, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorYieldToMain(Call::OnMain, 0, 0), VANTOR_ERROR) << "the library should be stopped";

  ranOnMain = 0;
  ASSERT_EQ(VantorStartup(), VANTOR_OK) << "a start-up after the race must make a main context";
  const DWORD self = ::GetCurrentThreadId();
  ASSERT_NE(FindContextWindow(self), nullptr);
  ASSERT_EQ(VantorYieldToMain(Call::OnMain, self, 0), VANTOR_OK);
  EXPECT_TRUE(PumpUntil([] { return ranOnMain.load() == 1; }));
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_EQ(FindContextWindow(self), nullptr);
  EXPECT_EQ(VantorYieldToMain(Call::OnMain, self, 0), VANTOR_ERROR);
}

}  // namespace
