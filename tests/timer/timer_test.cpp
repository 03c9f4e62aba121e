// The timer exports on pumping test threads: one callback per timer on the thread that started it, never
// after a successful stop, and ids that stay distinct across threads.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/message_pump.h"

namespace {

constexpr DWORD kFireTimeoutMs = 2000;
// Long enough for a short timer to have expired several times over.
constexpr DWORD kQuietMs = 200;
constexpr uint32_t kShortMs = 10;
constexpr uint32_t kLongMs = 60 * 60 * 1000;
constexpr uint32_t kUntouchedId = 0xDEADBEEF;
constexpr SIZE_T kPageBytes = 4096;

using vantor::support::PumpMessagesFor;
using vantor::support::PumpMessagesUntil;

// True if a system timer of this thread still runs: a short one would have expired by now.
bool TimerMessageComes() {
  ::Sleep(kShortMs * 5);
  MSG message;
  return ::PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) != FALSE;
}

struct Call {
  uint32_t timerId;
  uint32_t userValue;
  DWORD threadId;
};

// Every callback of the process, in order.
class CallLog {
 public:
  void Add(uint32_t timerId, uint32_t userValue) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({timerId, userValue, ::GetCurrentThreadId()});
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  size_t Count() { return Calls().size(); }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};

CallLog Log;

void VANTOR_API LogCall(uint32_t timerId, uintptr_t userValue) { Log.Add(timerId, userValue); }

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { Log.Clear(); }

  uint32_t Start(uint32_t interval, uint32_t userValue, VantorTimerCallback callback = LogCall) {
    uint32_t id = kUntouchedId;
    EXPECT_EQ(VantorTimerStart(&id, interval, callback, userValue), VANTOR_OK);
    EXPECT_NE(id, kUntouchedId);
    EXPECT_NE(id, 0u);
    return id;
  }

  bool PumpUntilCalls(size_t count) {
    return PumpMessagesUntil([count] { return Log.Count() >= count; }, kFireTimeoutMs);
  }
};

TEST_F(TimerTest, NullCallbackFailsAndStartsNothing) {
  uint32_t id = kUntouchedId;
  EXPECT_EQ(VantorTimerStart(&id, 0, nullptr, 1), VANTOR_ERROR);
  EXPECT_EQ(id, kUntouchedId);
  ::Sleep(kShortMs * 5);
  MSG message;
  EXPECT_FALSE(::PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) << "a system timer runs";
}

TEST_F(TimerTest, FiresOnceWithItsIdAndValueOnTheStartingThread) {
  for (uint32_t interval : {0u, kShortMs}) {  // 0 goes to the system unchanged and still fires
    SCOPED_TRACE(interval);
    Log.Clear();
    const uint32_t value = 0xC0DE0000u + interval;
    const uint32_t id = Start(interval, value);
    ASSERT_TRUE(PumpUntilCalls(1));
    PumpMessagesFor(kQuietMs);
    const std::vector<Call> calls = Log.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].timerId, id);
    EXPECT_EQ(calls[0].userValue, value);
    EXPECT_EQ(calls[0].threadId, ::GetCurrentThreadId());
    EXPECT_EQ(VantorTimerStop(id), VANTOR_ERROR) << "a fired timer is no longer pending";
    EXPECT_FALSE(TimerMessageComes()) << "the system timer was not killed at its first expiry";
  }
}

TEST_F(TimerTest, TwoTimersCallBackWithTheirOwnIdsAndValues) {
  const uint32_t first = Start(kShortMs, 1);
  const uint32_t second = Start(kShortMs * 2, 2);
  EXPECT_NE(first, second);
  ASSERT_TRUE(PumpUntilCalls(2));
  PumpMessagesFor(kQuietMs);
  std::vector<Call> calls = Log.Calls();
  ASSERT_EQ(calls.size(), 2u);
  std::sort(calls.begin(), calls.end(),
            [](const Call& a, const Call& b) { return a.userValue < b.userValue; });
  EXPECT_EQ(calls[0].timerId, first);
  EXPECT_EQ(calls[1].timerId, second);
}

TEST_F(TimerTest, StopBeforeExpiryCancelsOnce) {
  const uint32_t id = Start(kShortMs * 5, 7);
  EXPECT_EQ(VantorTimerStop(id), VANTOR_OK);
  EXPECT_EQ(VantorTimerStop(id), VANTOR_ERROR);
  PumpMessagesFor(kQuietMs);
  EXPECT_EQ(Log.Count(), 0u);
}

TEST_F(TimerTest, StopOfAnIdThatWasNeverGivenFails) {
  for (uint32_t id : {0u, 1u, 0x7FFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(VantorTimerStop(id), VANTOR_ERROR);
  }
}

// The callbacks of the nested-timer test: the first starts the second, stops a third that is pending
// and tries to stop itself.
uint32_t NestedSecondId = 0;
uint32_t NestedPendingId = 0;
VantorResult NestedStopSelf = VANTOR_OK;
VantorResult NestedStopPending = VANTOR_ERROR;

void VANTOR_API StartAnotherTimer(uint32_t timerId, uintptr_t userValue) {
  Log.Add(timerId, userValue);
  NestedStopSelf = VantorTimerStop(timerId);
  NestedStopPending = VantorTimerStop(NestedPendingId);
  EXPECT_EQ(VantorTimerStart(&NestedSecondId, kShortMs, LogCall, userValue + 1), VANTOR_OK);
}

TEST_F(TimerTest, CallbackMayStartAndStopTimers) {
  NestedPendingId = Start(kLongMs, 99);
  const uint32_t first = Start(kShortMs, 10, StartAnotherTimer);
  ASSERT_TRUE(PumpUntilCalls(2));
  PumpMessagesFor(kQuietMs);
  EXPECT_EQ(NestedStopSelf, VANTOR_ERROR) << "its own timer is not pending while it runs";
  EXPECT_EQ(NestedStopPending, VANTOR_OK);
  const std::vector<Call> calls = Log.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].timerId, first);
  EXPECT_EQ(calls[1].timerId, NestedSecondId);
  EXPECT_EQ(calls[1].userValue, 11u);
}

// The callback of the cross-thread test: while it runs, another thread stops its id and a pending timer
// of this thread, and the callback waits for it, so that a lock held across the callback would show.
uint32_t CrossPendingId = 0;
VantorResult CrossStopSelf = VANTOR_OK;
VantorResult CrossStopPending = VANTOR_ERROR;
bool CrossStopsReturned = false;

DWORD WINAPI StopFromThisThread(void* timerId) {
  CrossStopSelf = VantorTimerStop(*static_cast<uint32_t*>(timerId));
  CrossStopPending = VantorTimerStop(CrossPendingId);
  return 0;
}

void VANTOR_API WaitForStopsOnAnotherThread(uint32_t timerId, uintptr_t userValue) {
  Log.Add(timerId, userValue);
  HANDLE thread = ::CreateThread(nullptr, 0, StopFromThisThread, &timerId, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  CrossStopsReturned = ::WaitForSingleObject(thread, kFireTimeoutMs) == WAIT_OBJECT_0;
  if (!CrossStopsReturned) ::WaitForSingleObject(thread, INFINITE);  // it may use `timerId` still
  ::CloseHandle(thread);
}

TEST_F(TimerTest, StopsFromAnotherThreadWhileACallbackRuns) {
  CrossPendingId = Start(kShortMs * 3, 98);  // would expire while the test dispatches
  const uint32_t id = Start(kShortMs, 20, WaitForStopsOnAnotherThread);
  ASSERT_TRUE(PumpUntilCalls(1));
  PumpMessagesFor(kQuietMs);
  EXPECT_TRUE(CrossStopsReturned) << "a stop on another thread waited for the callback";
  EXPECT_EQ(CrossStopSelf, VANTOR_ERROR) << "a timer whose callback runs is no longer pending";
  EXPECT_EQ(CrossStopPending, VANTOR_OK);
  const std::vector<Call> calls = Log.Calls();
  ASSERT_EQ(calls.size(), 1u) << "a timer stopped from another thread called back";
  EXPECT_EQ(calls[0].timerId, id);
  EXPECT_FALSE(TimerMessageComes()) << "a system timer still runs";
}

TEST_F(TimerTest, CallbackThatIsNoCodeIsSkippedAndTheTimerEnds) {
  // Reserved but never committed, and kept so until the end, so that nothing else can come to lie there.
  void* page = ::VirtualAlloc(nullptr, kPageBytes, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(page, nullptr);
  const uint32_t id = Start(kShortMs, 5, reinterpret_cast<VantorTimerCallback>(page));
  PumpMessagesFor(kQuietMs);  // calling the address would crash the test
  EXPECT_EQ(VantorTimerStop(id), VANTOR_ERROR) << "the expiry took the timer out";
  EXPECT_FALSE(TimerMessageComes()) << "the system timer was not killed";
  ::VirtualFree(page, 0, MEM_RELEASE);
}

// A thread of the test with its own message queue, which dispatches only when told to.
class TestThread {
 public:
  TestThread() : thread_([this] { Run(); }) {}
  ~TestThread() {
    Post([] {}, /*last=*/true);
    thread_.join();
  }

  // Runs `work` on the thread and waits for it.
  void Do(const std::function<void()>& work) {
    Post(work, false);
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return work_ == nullptr; });
  }

  DWORD Id() {
    DWORD id = 0;
    Do([&id] { id = ::GetCurrentThreadId(); });
    return id;
  }

 private:
  void Post(const std::function<void()>& work, bool last) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return work_ == nullptr; });
    work_ = work;
    last_ = last;
    ready_.notify_all();
  }

  void Run() {
    MSG message;
    ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's message queue
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return work_ != nullptr; });
      std::function<void()> work = work_;
      const bool last = last_;
      lock.unlock();
      work();
      lock.lock();
      work_ = nullptr;
      idle_.notify_all();
      if (last) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::function<void()> work_;
  bool last_ = false;
  std::thread thread_;
};

TEST_F(TimerTest, TimerOnAThreadThatDoesNotDispatchNeverFiresAndStops) {
  for (bool stopOnOwnThread : {true, false}) {
    SCOPED_TRACE(stopOnOwnThread ? "stopped on its own thread" : "stopped on another thread");
    Log.Clear();
    TestThread thread;
    uint32_t id = 0;
    thread.Do([&id] { ASSERT_EQ(VantorTimerStart(&id, kShortMs, LogCall, 3), VANTOR_OK); });
    ::Sleep(kQuietMs);
    EXPECT_EQ(Log.Count(), 0u);
    VantorResult stop = VANTOR_ERROR;
    if (stopOnOwnThread) {
      thread.Do([&] { stop = VantorTimerStop(id); });
    } else {
      stop = VantorTimerStop(id);
    }
    EXPECT_EQ(stop, VANTOR_OK);
    thread.Do([&] {
      PumpMessagesFor(kQuietMs);
      EXPECT_EQ(VantorTimerStop(id), VANTOR_ERROR);
      // A stop from another thread leaves the system timer to the next expiry here, which kills it.
      EXPECT_FALSE(TimerMessageComes()) << "the system timer still runs";
    });
    EXPECT_EQ(Log.Count(), 0u) << "called back after a successful stop";
  }
}

TEST_F(TimerTest, TimersOfTwoLiveThreadsHaveDistinctIdsAndFireOnTheirOwnThreads) {
  TestThread thread;
  const DWORD threadId = thread.Id();
  uint32_t kept = 0;
  uint32_t stopped = 0;
  thread.Do([&] {
    ASSERT_EQ(VantorTimerStart(&kept, kShortMs, LogCall, 1), VANTOR_OK);
    ASSERT_EQ(VantorTimerStart(&stopped, kShortMs, LogCall, 2), VANTOR_OK);
  });
  // Some systems count thread timer ids per thread, so this thread's first ids are the other's too.
  const uint32_t own = Start(kShortMs, 3);
  const uint32_t ownSecond = Start(kShortMs, 4);
  for (uint32_t id : {own, ownSecond}) {
    EXPECT_NE(id, kept);
    EXPECT_NE(id, stopped);
  }
  EXPECT_EQ(VantorTimerStop(stopped), VANTOR_OK);
  ASSERT_TRUE(PumpUntilCalls(2));
  thread.Do([] { PumpMessagesFor(kQuietMs); });
  PumpMessagesFor(kQuietMs);

  std::vector<Call> calls = Log.Calls();
  ASSERT_EQ(calls.size(), 3u);
  std::sort(calls.begin(), calls.end(),
            [](const Call& a, const Call& b) { return a.userValue < b.userValue; });
  EXPECT_EQ(calls[0].timerId, kept);
  EXPECT_EQ(calls[0].threadId, threadId);
  EXPECT_EQ(calls[1].timerId, own);
  EXPECT_EQ(calls[1].userValue, 3u);
  EXPECT_EQ(calls[1].threadId, ::GetCurrentThreadId());
  EXPECT_EQ(calls[2].timerId, ownSecond);
}

// Where thread timer ids are counted per thread, a new thread's first ids are all held by another fresh
// thread's pending timers. A start sets a bounded number of clashing ids aside; past that it fails,
// stores nothing and leaves none of them running. The thread's later ids pass the held ones.
TEST_F(TimerTest, StartThatMeetsTooManyClashesFailsCleanly) {
  constexpr int kHeldTimers = 1100;  // more than a start sets aside
  constexpr uint32_t kValue = 0x4D;
  TestThread holder;
  std::vector<uint32_t> held(kHeldTimers);
  holder.Do([&] {
    for (uint32_t& id : held) ASSERT_EQ(VantorTimerStart(&id, kLongMs, LogCall, 0), VANTOR_OK);
  });
  TestThread starter;
  const DWORD starterId = starter.Id();
  uint32_t next = 0;
  starter.Do([&] {
    uint32_t id = kUntouchedId;
    if (VantorTimerStart(&id, kShortMs, LogCall, kValue) == VANTOR_OK) {
      EXPECT_EQ(std::count(held.begin(), held.end(), id), 0) << "an id of a pending timer was given again";
      EXPECT_EQ(VantorTimerStop(id), VANTOR_OK);
    } else {
      EXPECT_EQ(id, kUntouchedId);
      EXPECT_FALSE(TimerMessageComes()) << "a clashing id was left running";
    }
    ASSERT_EQ(VantorTimerStart(&next, kShortMs, LogCall, kValue), VANTOR_OK);
    EXPECT_EQ(std::count(held.begin(), held.end(), next), 0) << "an id of a pending timer was given again";
    EXPECT_TRUE(PumpUntilCalls(1));
    PumpMessagesFor(kQuietMs);
  });
  const std::vector<Call> calls = Log.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].timerId, next);
  EXPECT_EQ(calls[0].threadId, starterId);
  holder.Do([&] {
    for (uint32_t id : held) EXPECT_EQ(VantorTimerStop(id), VANTOR_OK) << id;
  });
}

// A timer whose thread ended with it pending is still pending: one stop
// answers VANTOR_OK and frees it, a second fails.
TEST_F(TimerTest, StopOfATimerWhoseThreadEndedWithItPendingSucceedsOnce) {
  uint32_t id = 0;
  {
    TestThread thread;
    thread.Do([&] { ASSERT_EQ(VantorTimerStart(&id, kShortMs, LogCall, 9), VANTOR_OK); });
  }
  EXPECT_EQ(VantorTimerStop(id), VANTOR_OK);
  EXPECT_EQ(VantorTimerStop(id), VANTOR_ERROR) << "stopped twice";
  PumpMessagesFor(kQuietMs);
  EXPECT_EQ(Log.Count(), 0u);
}

// A thread that ended with its timer pending leaves a table entry behind that can never fire.
TEST_F(TimerTest, IdOfAnEndedThreadsTimerServesANewTimer) {
  constexpr uint32_t kStaleValue = 0x5A;
  constexpr uint32_t kNewValue = 0x6B;
  constexpr int kMaxStarts = 64;
  uint32_t staleId = 0;
  {
    TestThread thread;
    thread.Do([&] { ASSERT_EQ(VantorTimerStart(&staleId, kShortMs, LogCall, kStaleValue), VANTOR_OK); });
  }
  // Where ids are per thread, this thread's first id is the ended thread's; elsewhere it may come later.
  uint32_t id = 0;
  for (int i = 0; i < kMaxStarts && id != staleId; ++i) {
    id = Start(kShortMs, kNewValue);
    if (id != staleId) {
      EXPECT_EQ(VantorTimerStop(id), VANTOR_OK);
    }
  }
  if (id != staleId) GTEST_SKIP() << "the system did not hand the id out again";
  ASSERT_TRUE(PumpUntilCalls(1));
  PumpMessagesFor(kQuietMs);
  const std::vector<Call> calls = Log.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].timerId, id);
  EXPECT_EQ(calls[0].userValue, kNewValue) << "the stale record fired in place of the new one";
}

// ---- Races ------------------------------------------------------------------

constexpr int kStarterThreads = 3;
constexpr int kStopperThreads = 3;
constexpr int kTimersPerStarter = 40;
constexpr int kTimers = kStarterThreads * kTimersPerStarter;
constexpr int kRounds = 3;
// Expiries spread over this many milliseconds; each stopper tries a timer about when it expires.
constexpr uint32_t kSpreadMs = 40;
constexpr uint32_t kSpreadStep = 7;
constexpr uint32_t kStopLeadMs = 4;
// Each starter also stops every this-many-th timer of its own.
constexpr int kOwnStopEvery = 5;
constexpr DWORD kRoundTimeoutMs = 5000;

struct TimerSlot {
  std::atomic<uint32_t> id{0};
  DWORD starterThread = 0;
  std::atomic<int> fires{0};
  std::atomic<int> successfulStops{0};
  std::atomic<bool> lateCallback{false};
  std::atomic<bool> wrongCall{false};
};

TimerSlot Slots[kTimers];

uint32_t Interval(int slotIndex) { return static_cast<uint32_t>(slotIndex) * kSpreadStep % kSpreadMs; }

bool Resolved(const TimerSlot& slot) { return slot.fires + slot.successfulStops > 0; }

void TryStop(TimerSlot& slot) {
  if (!Resolved(slot) && VantorTimerStop(slot.id) == VANTOR_OK) ++slot.successfulStops;
}

// When set, each callback also stops the next timer of its own thread and one of the next starter's.
std::atomic<bool> CallbacksStopOthers{false};

void VANTOR_API CountFire(uint32_t timerId, uintptr_t slotIndex) {
  TimerSlot& slot = Slots[slotIndex];
  if (slot.id != timerId || slot.starterThread != ::GetCurrentThreadId()) slot.wrongCall = true;
  if (slot.successfulStops > 0) slot.lateCallback = true;
  ++slot.fires;
  if (!CallbacksStopOthers) return;
  const int first = static_cast<int>(slotIndex) / kTimersPerStarter * kTimersPerStarter;
  TryStop(Slots[first + (static_cast<int>(slotIndex) - first + 1) % kTimersPerStarter]);
  TryStop(Slots[(static_cast<int>(slotIndex) + kTimersPerStarter) % kTimers]);
}

void ResetSlots() {
  for (TimerSlot& slot : Slots) {
    slot.id = 0;
    slot.starterThread = 0;
    slot.fires = 0;
    slot.successfulStops = 0;
    slot.lateCallback = false;
    slot.wrongCall = false;
  }
}

// Every timer is started before any is stopped or dispatched, so no id is handed out twice while the
// stoppers use it. Then the starters dispatch their expiries, and stop some of their own timers, while
// the stoppers stop every timer they find unresolved.
void RunRace() {
  ResetSlots();
  std::atomic<int> started{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int s = 0; s < kStarterThreads; ++s) {
    threads.emplace_back([s, &started, &go] {
      const int first = s * kTimersPerStarter;
      for (int i = first; i < first + kTimersPerStarter; ++i) {
        Slots[i].starterThread = ::GetCurrentThreadId();
        uint32_t id = 0;
        if (VantorTimerStart(&id, Interval(i), CountFire, static_cast<uint32_t>(i)) == VANTOR_OK) {
          Slots[i].id = id;
        } else {
          Slots[i].wrongCall = true;  // reported below as a failed start
        }
      }
      ++started;
      while (!go) std::this_thread::yield();
      int next = first;
      PumpMessagesUntil(
          [&] {
            if (next < first + kTimersPerStarter) {
              TryStop(Slots[next]);
              next += kOwnStopEvery;
            }
            for (int i = first; i < first + kTimersPerStarter; ++i) {
              if (!Resolved(Slots[i])) return false;
            }
            return true;
          },
          kRoundTimeoutMs);
    });
  }
  while (started < kStarterThreads) std::this_thread::yield();
  for (int t = 0; t < kStopperThreads; ++t) {
    threads.emplace_back([t, &go] {
      while (!go) std::this_thread::yield();
      // Each stopper tries every unresolved timer from a moment near its expiry on, one a little
      // earlier than the next, so that stops meet expiries and each other on the same ids.
      const DWORD begin = ::GetTickCount();
      for (bool pending = true; pending && ::GetTickCount() - begin < kRoundTimeoutMs;) {
        pending = false;
        const DWORD elapsed = ::GetTickCount() - begin;
        for (int i = 0; i < kTimers; ++i) {
          if (Resolved(Slots[i])) continue;
          pending = true;
          if (elapsed + kStopLeadMs >= Interval(i) + static_cast<uint32_t>(t)) TryStop(Slots[i]);
        }
        std::this_thread::yield();
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
}

constexpr DWORD kMaxHeaps = 64;

// A record released twice leaves a heap damaged; the system checks every heap of the process.
void ExpectHeapsIntact() {
  HANDLE heaps[kMaxHeaps];
  const DWORD count = ::GetProcessHeaps(kMaxHeaps, heaps);
  ASSERT_GT(count, 0u);
  for (DWORD i = 0; i < count && i < kMaxHeaps; ++i) EXPECT_TRUE(::HeapValidate(heaps[i], 0, nullptr)) << i;
}

void RunRaceRounds() {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    RunRace();
    ExpectHeapsIntact();
    int fired = 0;
    for (int i = 0; i < kTimers; ++i) {
      const TimerSlot& slot = Slots[i];
      SCOPED_TRACE(i);
      EXPECT_FALSE(slot.wrongCall) << "failed start, or a call with another id or on another thread";
      EXPECT_FALSE(slot.lateCallback) << "called back after a successful stop";
      EXPECT_EQ(slot.fires + slot.successfulStops, 1)
          << "fired " << slot.fires << ", stopped " << slot.successfulStops;
      fired += slot.fires;
    }
    ::testing::Test::RecordProperty("fired in round " + std::to_string(round), fired);
  }
}

TEST(TimerRace, SeveralThreadsStopTimersWhileTheyExpire) { RunRaceRounds(); }

TEST(TimerRace, CallbacksStopTimersOfTheirOwnAndOtherThreadsWhileTheyExpire) {
  CallbacksStopOthers = true;
  RunRaceRounds();
}

// Chains of timers on several fresh threads at once: each callback starts the next link of its chain.
// Where ids are counted per thread, every start meets the ids that the other threads hold.
constexpr int kChainThreads = 4;
constexpr int kChainLinks = 30;
constexpr int kLinks = kChainThreads * kChainLinks;

struct ChainLink {
  std::atomic<uint32_t> id{0};
  std::atomic<DWORD> thread{0};
  std::atomic<int> fires{0};
  std::atomic<bool> wrongCall{false};
};

ChainLink Links[kLinks];

void StartLink(int index);

void VANTOR_API FireLink(uint32_t timerId, uintptr_t index) {
  ChainLink& link = Links[index];
  if (link.id != timerId || link.thread != ::GetCurrentThreadId()) link.wrongCall = true;
  ++link.fires;
  if ((index + 1) % kChainLinks != 0) StartLink(static_cast<int>(index) + 1);
}

void StartLink(int index) {
  ChainLink& link = Links[index];
  link.thread = ::GetCurrentThreadId();
  uint32_t id = 0;
  // The interval spreads the chains' expiries against each other; an id is stored before it can fire.
  if (VantorTimerStart(&id, static_cast<uint32_t>(index % kChainThreads), FireLink,
                       static_cast<uint32_t>(index)) != VANTOR_OK) {
    link.wrongCall = true;
  }
  link.id = id;
}

TEST(TimerRace, CallbacksStartTimersOnSeveralThreadsAtOnce) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < kChainThreads; ++c) {
    threads.emplace_back([c, &go] {
      const int first = c * kChainLinks;
      while (!go) std::this_thread::yield();
      StartLink(first);
      PumpMessagesUntil([first] { return Links[first + kChainLinks - 1].fires > 0; }, kRoundTimeoutMs);
      PumpMessagesFor(kQuietMs);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kLinks; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(Links[i].wrongCall) << "failed start, or a call with another id or on another thread";
    EXPECT_EQ(Links[i].fires, 1);
  }
}

}  // namespace
