// Timers started, expiring and stopped on many threads at once: each timer
// either calls back once on its own thread or is stopped, never both; a stop
// from another thread races the expiry; no record is lost or leaked.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/message_pump.h"
#include "tests/stress/heap_usage.h"

namespace {

using stress_test::HeapBytesInUse;

constexpr int kThreads = 8;
constexpr int kTimersPerThread = 1500;
constexpr size_t kOutstanding = 24;
constexpr uint32_t kIntervalStepMs = 5;
constexpr int kIntervalSteps = 4;  // 0, 5, 10 and 15 ms
constexpr int kOwnStopEvery = 5;   // every fifth start stops a timer of the thread's own
constexpr int kOfferEvery = 3;     // every third start offers one to the other threads
constexpr DWORD kSettleMs = 200;   // lets the expiries of stopped timers come in
constexpr DWORD kDeadlineMs = 50000;
constexpr size_t kHeapSlackBytes = 16 * 1024;

enum TicketState : int { kPending, kFired, kStopped };
constexpr int kNoOffer = -1;
constexpr int kOfferTaken = -2;

struct Ticket {
  std::atomic<int> state{kPending};
  std::atomic<uint32_t> timerId{0};
  DWORD thread = 0;
};

struct Board {
  std::vector<Ticket> tickets = std::vector<Ticket>(kThreads * kTimersPerThread);
  // One ticket a thread offers for others to stop. While it is offered or
  // being stopped its owner starts nothing, so its id cannot be reused.
  std::atomic<int> offer[kThreads];
  std::atomic<int> doubleOutcome{0};  // fired twice, or fired and stopped
  std::atomic<int> wrongCall{0};      // wrong thread or wrong id
  std::atomic<int> startFailures{0};
  std::atomic<int> lostStops{0};  // a pending timer of the thread's own could not be stopped
  std::atomic<long> fired{0}, stoppedOwn{0}, stoppedCross{0}, crossTooLate{0};
  // Thread timer ids are unique per thread only, and an id is free again once
  // its timer has fired. A stop from another thread therefore runs while no
  // thread starts a timer, and only when no other pending timer has the id.
  // A system lock: the posix thread model's std::shared_mutex is a winpthreads
  // rwlock made on first use, and threads that first use it at once are
  // refused (EINVAL, which std::shared_mutex ignores). They run unlocked, and
  // their unlocks corrupt the lock: it admits a start beside a stop, or hangs.
  SRWLOCK startGate = SRWLOCK_INIT;
  Board() {
    for (std::atomic<int>& slot : offer) slot = kNoOffer;
  }
};

Board* Shared = nullptr;

// Holds the start gate: shared for a start, exclusive for a stop from another thread.
class GateHold {
 public:
  enum Mode { kStart, kStop };
  GateHold(SRWLOCK& gate, Mode mode) : gate_(gate), mode_(mode) {
    if (mode_ == kStart) {
      ::AcquireSRWLockShared(&gate_);
    } else {
      ::AcquireSRWLockExclusive(&gate_);
    }
  }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
  ~GateHold() {
    if (mode_ == kStart) {
      ::ReleaseSRWLockShared(&gate_);
    } else {
      ::ReleaseSRWLockExclusive(&gate_);
    }
  }

 private:
  SRWLOCK& gate_;
  const Mode mode_;
};

void Resolve(Ticket& ticket, TicketState outcome) {
  int expected = kPending;
  if (!ticket.state.compare_exchange_strong(expected, outcome)) ++Shared->doubleOutcome;
}

void VANTOR_API OnTimer(uint32_t timerId, uintptr_t index) {
  Ticket& ticket = Shared->tickets[index];
  if (::GetCurrentThreadId() != ticket.thread || timerId != ticket.timerId.load()) ++Shared->wrongCall;
  Resolve(ticket, kFired);
  ++Shared->fired;
}

bool IdShared(int index) {
  const uint32_t id = Shared->tickets[index].timerId.load();
  for (size_t i = 0; i < Shared->tickets.size(); ++i) {
    const Ticket& other = Shared->tickets[i];
    if (static_cast<int>(i) != index && other.state.load() == kPending && other.timerId.load() == id)
      return true;
  }
  return false;
}

// Stops the ticket another thread offers, if any.
void StopAnOffer(int self, int round) {
  const int other = (self + 1 + round % (kThreads - 1)) % kThreads;
  int index = Shared->offer[other].load();
  if (index < 0 || !Shared->offer[other].compare_exchange_strong(index, kOfferTaken)) return;
  Ticket& ticket = Shared->tickets[index];
  GateHold noStarts(Shared->startGate, GateHold::kStop);
  if (ticket.state.load() != kPending || IdShared(index)) {
    Shared->offer[other] = kNoOffer;
    return;
  }
  if (VantorTimerStop(ticket.timerId.load()) == VANTOR_OK) {
    Resolve(ticket, kStopped);
    ++Shared->stoppedCross;
  } else {
    ++Shared->crossTooLate;  // it fired (or is firing) first
  }
  Shared->offer[other] = kNoOffer;
}

void StartAndStopTimers(int self) {
  Board& board = *Shared;
  std::vector<int> mine;
  int started = 0;
  const DWORD begin = ::GetTickCount();
  auto unresolved = [&] {
    size_t kept = 0;
    for (int index : mine) {
      if (board.tickets[index].state.load() == kPending) mine[kept++] = index;
    }
    mine.resize(kept);
    return !mine.empty();
  };
  for (int round = 0; (started < kTimersPerThread || unresolved()) && ::GetTickCount() - begin < kDeadlineMs;
       ++round) {
    int offered = board.offer[self].load();
    // Take an unclaimed offer back once its timer has fired.
    if (offered >= 0 && board.tickets[offered].state.load() != kPending) {
      board.offer[self].compare_exchange_strong(offered, kNoOffer);
    }
    while (board.offer[self].load() == kNoOffer && mine.size() < kOutstanding && started < kTimersPerThread) {
      const int index = self * kTimersPerThread + started++;
      Ticket& ticket = board.tickets[index];
      ticket.thread = ::GetCurrentThreadId();
      uint32_t id = 0;
      const uint32_t interval = (static_cast<uint32_t>(started) % kIntervalSteps) * kIntervalStepMs;
      {
        GateHold starting(board.startGate, GateHold::kStart);
        if (VantorTimerStart(&id, interval, OnTimer, static_cast<uint32_t>(index)) != VANTOR_OK) {
          ++board.startFailures;
          ticket.state = kStopped;
          continue;
        }
        ticket.timerId = id;
      }
      mine.push_back(index);
      if (started % kOwnStopEvery == 0) {
        unresolved();  // drop what fired meanwhile: only pending timers are stopped
        const int victim = mine[static_cast<size_t>(started) % mine.size()];
        // Nothing of this thread fires while it is not dispatching.
        if (VantorTimerStop(board.tickets[victim].timerId.load()) == VANTOR_OK) {
          Resolve(board.tickets[victim], kStopped);
          ++board.stoppedOwn;
        } else {
          ++board.lostStops;
        }
      } else if (started % kOfferEvery == 0) {
        board.offer[self] = index;
      }
      unresolved();
    }
    StopAnOffer(self, round);
    vantor::support::DispatchQueued();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  // Stop what is left, let stray expiries of stopped timers come in and
  // release the records stopped from other threads.
  while (board.offer[self].load() == kOfferTaken) ::Sleep(1);
  board.offer[self] = kNoOffer;
  for (int index : mine) {
    if (VantorTimerStop(board.tickets[index].timerId.load()) == VANTOR_OK)
      Resolve(board.tickets[index], kStopped);
  }
  vantor::support::PumpMessagesFor(kSettleMs);
}

TEST(TimerStress, ManyThreadsStartStopAndExpireWithoutDoubleOrLostOutcomes) {
  Board board;
  Shared = &board;
  const size_t heapBefore = HeapBytesInUse();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(StartAndStopTimers, t);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(board.startFailures.load(), 0);
  EXPECT_EQ(board.doubleOutcome.load(), 0) << "a timer called back after a successful stop, or twice";
  EXPECT_EQ(board.wrongCall.load(), 0);
  EXPECT_EQ(board.lostStops.load(), 0);
  int pending = 0;
  for (const Ticket& ticket : board.tickets) {
    if (ticket.state.load() != kPending) continue;
    ++pending;
    ADD_FAILURE() << "timer " << ticket.timerId.load() << " of thread " << ticket.thread << " still pending";
  }
  EXPECT_EQ(pending, 0) << "timers neither fired nor stopped";
  EXPECT_EQ(board.fired + board.stoppedOwn + board.stoppedCross, static_cast<long>(board.tickets.size()));
  EXPECT_GT(board.stoppedCross.load(), 0) << "no stop from another thread was tried";
  EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapSlackBytes) << "timer records leaked";
  std::printf("timers %zu: fired %ld, stopped by their thread %ld, stopped by another %ld (%ld too late)\n",
              board.tickets.size(), board.fired.load(), board.stoppedOwn.load(), board.stoppedCross.load(),
              board.crossTooLate.load());
  Shared = nullptr;
}

}  // namespace
