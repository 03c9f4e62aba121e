// The layer's timers and locks against the real DLL: a timer fires once on
// its thread, a stopped or destroyed one never, one destroyed from its own
// callback finishes that callback first; the locks work with the standard
// guards, also two at once in opposite orders.
#include <windows.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "exports/vantor.hpp"
#include "support/message_pump.h"
#include "tests/hpp/layer_test_support.h"

namespace {

using namespace layer_test;

// The short interval is for timers that are expected to fire, or that would fire within the test
// if stopping them failed; the long one is for a timer that must not come due while its test runs.
constexpr uint32_t kShortMs = 10;
constexpr uint32_t kLongMs = 60000;
// At 200 ms against 10 ms, a timer that wrongly stayed armed or repeated has ample time to show
// itself.
constexpr DWORD kQuietMs = 200;  // longer than kShortMs by far

class LayerTimer : public ::testing::Test {
 protected:
  // Built before each test body and destroyed after it, so the timers and workers, which are
  // locals of the body, are gone before it.
  vantor::Library library_;
};

TEST_F(LayerTimer, FiresOnceOnTheConstructingThread) {
  int fired = 0;
  uint32_t firedOn = 0;
  vantor::Timer timer(kShortMs, [&] {
    ++fired;
    firedOn = ThisThread();
  });
  EXPECT_NE(timer.id(), 0u);
  // The callback runs inside this pump, on this thread, which is why plain variables are enough
  // for the count and the thread id.
  ASSERT_TRUE(PumpUntil([&] { return fired > 0; }));
  // Pumping goes on after the first firing because a repeating timer would need further messages
  // to push the count past 1.
  vantor::support::PumpMessagesFor(kQuietMs);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(firedOn, ThisThread());
  EXPECT_EQ(timer.stop(), VANTOR_ERROR);  // it has fired
}

TEST_F(LayerTimer, FiresOnTheWorkerThatMadeIt) {
  vantor::Worker worker([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  std::atomic<uint32_t> firedOn{0};
  Signal fired;
  std::optional<vantor::Timer> timer;
  Signal made;
  // The timer is made inside the worker because it fires on the thread that constructs it; made
  // out here, it would need this thread's pump.
  ASSERT_EQ(worker.call([&] {
    timer.emplace(kShortMs, [&] {
      firedOn = ThisThread();
      fired.Set();
    });
    made.Set();
  }),
            VANTOR_OK);
  // Set after emplace returns, so the optional is fully written before this thread touches it in
  // the reset below.
  ASSERT_TRUE(made.Wait());
  ASSERT_TRUE(fired.Wait());
  EXPECT_EQ(firedOn, worker.thread_id());
  timer.reset();  // from another thread than its own, after it fired
}

TEST_F(LayerTimer, StoppedOrDestroyedTimerNeverFiresAndLetsGoOfItsCallable) {
  auto token = std::make_shared<int>(0);
  int fired = 0;
  // The callable holds its own copy of the token, so the use count tells whether it still exists:
  // 2 while the Timer keeps it, 1 once it is released.
  vantor::Timer stopped(kShortMs, [&fired, token] { ++fired; });
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_EQ(stopped.stop(), VANTOR_OK);
  // The stop itself releases the callable; the Timer object is still alive here.
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(stopped.stop(), VANTOR_ERROR);
  EXPECT_EQ(stopped.id(), 0u);
  {
    vantor::Timer destroyed(kShortMs, [&fired, token] { ++fired; });
    // Moving hands over the one callable instead of copying it, so the count stays at 2 and the
    // source is left with id 0.
    vantor::Timer moved = std::move(destroyed);
    EXPECT_EQ(destroyed.id(), 0u);
    EXPECT_EQ(token.use_count(), 2);
  }
  EXPECT_EQ(token.use_count(), 1);
  vantor::support::PumpMessagesFor(kQuietMs);
  EXPECT_EQ(fired, 0);
}

TEST_F(LayerTimer, DestroyedFromItsOwnCallbackFinishesTheCallbackFirst) {
  auto token = std::make_shared<int>(0);
  std::optional<vantor::Timer> timer;
  long useCountAfterReset = 0;
  int fired = 0;
  // The token is captured by value to track the callable's lifetime; the optional is captured by
  // reference so that the callback can destroy its own Timer.
  timer.emplace(kShortMs, [&, token] {
    ++fired;
    timer.reset();
    // The callable and what it captured live until it returns.
    useCountAfterReset = token.use_count();
    // Writes through the captured copy after the Timer is gone; the 1 checked below shows that the
    // capture was still usable.
    ++*token;
  });
  ASSERT_TRUE(PumpUntil([&] { return fired > 0; }));
  EXPECT_FALSE(timer.has_value());
  EXPECT_EQ(useCountAfterReset, 2);
  EXPECT_EQ(*token, 1);
  EXPECT_EQ(token.use_count(), 1);
  vantor::support::PumpMessagesFor(kQuietMs);
  EXPECT_EQ(fired, 1);
}

TEST_F(LayerTimer, DestroyedFromAnotherThreadWhileFiringLetsTheCallbackFinish) {
  vantor::Worker worker([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  auto token = std::make_shared<int>(0);
  std::optional<vantor::Timer> timer;
  Signal made;
  Signal firing;
  Signal release;
  Signal finished;
  ASSERT_EQ(worker.call([&] {
    timer.emplace(kShortMs, [&, token] {
      // These signals fix the order: the callback is under way, then the Timer is destroyed, then
      // the callback goes on.
      firing.Set();
      release.Wait();
      ++*token;  // its captures still live after the Timer went
      finished.Set();
    });
    made.Set();
  }),
            VANTOR_OK);
  ASSERT_TRUE(made.Wait());
  ASSERT_TRUE(firing.Wait());
  // The callback is blocked until release is set below, so this reset has to return without
  // waiting for it.
  timer.reset();
  EXPECT_EQ(token.use_count(), 2);
  release.Set();
  ASSERT_TRUE(finished.Wait());
  // The callback sets finished before it returns, so its callable may still exist for a moment;
  // the count is polled until it drops to 1.
  ASSERT_TRUE(PumpUntil([&] { return token.use_count() == 1; }));
  EXPECT_EQ(*token, 1);
}

TEST_F(LayerTimer, StoppedBehindItsBackStillLetsGoOfItsCallable) {
  auto token = std::make_shared<int>(0);
  {
    vantor::Timer timer(kLongMs, [token] {});
    // Stopping by id goes around the Timer object, which therefore keeps its callable: the count
    // stays at 2 until the destructor runs.
    EXPECT_EQ(VantorTimerStop(timer.id()), VANTOR_OK);
    EXPECT_EQ(timer.stop(), VANTOR_ERROR);
    EXPECT_EQ(token.use_count(), 2);
  }
  EXPECT_EQ(token.use_count(), 1);
}

// A timer made on a thread that ended with it pending: its owner elsewhere
// stops it with VANTOR_OK, and its callable goes.
TEST_F(LayerTimer, OneWhoseThreadEndedStopsAndLetsGoOfItsCallable) {
  auto token = std::make_shared<int>(0);
  std::optional<vantor::Timer> timer;
  std::thread([&] { timer.emplace(kLongMs, [token] {}); }).join();
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_EQ(timer->stop(), VANTOR_OK);
  EXPECT_EQ(token.use_count(), 1);
  timer.reset();

  std::optional<vantor::Timer> dropped;
  std::thread([&] { dropped.emplace(kLongMs, [token] {}); }).join();
  dropped.reset();
  EXPECT_EQ(token.use_count(), 1) << "destroyed without a stop";
}

TEST_F(LayerTimer, TakesAChronoDelayRoundedUpToWholeMilliseconds) {
  int fired = 0;
  vantor::Timer timer(std::chrono::microseconds(1500), [&] { ++fired; });
  EXPECT_NE(timer.id(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return fired > 0; }));
  vantor::Timer never(std::chrono::minutes(1), [&] { ++fired; });
  EXPECT_EQ(never.stop(), VANTOR_OK);
  vantor::support::PumpMessagesFor(kQuietMs);
  EXPECT_EQ(fired, 1);
}

// The delays and time-outs the layer hands the library: rounded up, so a
// short wait is never none, and capped below INFINITE, so a long one never
// becomes endless.
TEST(LayerDuration, IsRoundedUpToMillisecondsAndCappedBelowInfinite) {
  using namespace std::chrono;
  struct Case {
    const char* name;
    UINT expected;
    UINT got;
  };
  const Case cases[] = {
      {"zero", 0, vantor::detail::to_milliseconds(nanoseconds(0))},
      {"negative", 0, vantor::detail::to_milliseconds(milliseconds(-5))},
      {"one microsecond", 1, vantor::detail::to_milliseconds(microseconds(1))},
      {"1.5 ms", 2, vantor::detail::to_milliseconds(microseconds(1500))},
      {"whole milliseconds", 7, vantor::detail::to_milliseconds(milliseconds(7))},
      {"seconds", 3000, vantor::detail::to_milliseconds(seconds(3))},
      {"just below the cap", INFINITE - 2, vantor::detail::to_milliseconds(milliseconds(INFINITE - 2))},
      {"INFINITE ms", INFINITE - 1, vantor::detail::to_milliseconds(milliseconds(INFINITE))},
      {"a year", INFINITE - 1, vantor::detail::to_milliseconds(hours(24 * 365))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

// ---- Lock -------------------------------------------------------------------

TEST(LayerLock, GuardsHoldItRecursivelyAndOtherThreadsCannotTryIt) {
  vantor::Lock lock;
  ASSERT_NE(lock.native_handle(), nullptr);
  {
    std::lock_guard<vantor::Lock> outer(lock);
    std::unique_lock<vantor::Lock> inner(lock);  // recursive
    bool tookIt = true;
    // The try needs another thread, since the owner of a recursive lock would succeed. The join
    // puts the write to tookIt before the read.
    std::thread([&] { tookIt = lock.try_lock(); }).join();
    EXPECT_FALSE(tookIt);
    // Gives back one of two holds; outer keeps the other until the block ends.
    inner.unlock();
    std::thread([&] { tookIt = lock.try_lock(); }).join();
    EXPECT_FALSE(tookIt);  // still held once by this thread
  }
  bool tookIt = false;
  std::thread([&] {
    tookIt = lock.try_lock();
    // Only the thread that took the lock can give it back, so this must happen before that thread
    // ends.
    if (tookIt) lock.unlock();
  }).join();
  EXPECT_TRUE(tookIt);
}

TEST(LayerLock, ScopedLockOfTwoInOppositeOrdersNeitherDeadlocksNorLosesAnUpdate) {
  constexpr int kRounds = 20000;
  vantor::Lock first;
  vantor::Lock second;
  long counter = 0;  // guarded by both
  auto work = [&](bool reversed) {
    for (int i = 0; i < kRounds; ++i) {
      if (reversed) {
        // scoped_lock takes several locks with the deadlock avoidance of std::lock, which relies
        // on try_lock and unlock, so the opposite orders cannot block each other for good.
        std::scoped_lock both(second, first);
        ++counter;
      } else {
        std::scoped_lock both(first, second);
        ++counter;
      }
    }
  };
  std::thread a(work, false);
  std::thread b(work, true);
  // This thread is the third to run the loop, which gives 3 * 20000 = 60000 updates; a lost one
  // would leave the plain counter lower.
  work(false);
  a.join();
  b.join();
  EXPECT_EQ(counter, 3L * kRounds);
}

TEST(LayerLock, WaitsForCodeThatEnteredTheHandleDirectly) {
  vantor::Lock lock;
  Signal entered;
  Signal leave;
  std::thread holder([&] {
    // Entered through the C export, not the wrapper, to show that both work on the same underlying
    // lock.
    VantorCSEnter(lock.native_handle());
    entered.Set();
    leave.Wait();
    VantorCSLeave(lock.native_handle());
  });
  ASSERT_TRUE(entered.Wait());
  std::atomic<bool> locked{false};
  std::thread waiter([&] {
    std::lock_guard<vantor::Lock> guard(lock);
    locked = true;
  });
  ::Sleep(kQuietMs);
  EXPECT_FALSE(locked);
  leave.Set();
  holder.join();
  waiter.join();
  EXPECT_TRUE(locked);
}

}  // namespace
