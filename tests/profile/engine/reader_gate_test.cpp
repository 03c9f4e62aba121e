// The gate between the library's readers of a file and a save's replace of
// it, where an open file cannot be replaced (Wine): readers pass together, a
// closed gate holds new readers until the replace is over, and neither side
// waits for ever on the other. Elsewhere the gate does nothing.
#ifdef _WIN32
#include "profile/engine/reader_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/profile/engine/engine_test_support.h"

namespace vantor {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kHeld{300};
// Timer ticks under Wine come every 10 to 16 ms; the waits measured here are
// checked with that much room.
constexpr Milliseconds kTick{50};

Milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

// How long a reader on another thread waits to pass the gate of `path`.
Milliseconds ReaderWait(const std::string& path) {
  Milliseconds waited{0};
  std::thread reader([&] {
    const auto start = Clock::now();
    const ReaderPass pass(path.c_str());
    waited = Since(start);
  });
  reader.join();
  return waited;
}

TEST(ReaderGateTest, ReadersPassTogether) {
  support::TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  const ReaderPass inside(path.c_str());
  EXPECT_LT(ReaderWait(path), kTick);
}

TEST(ReaderGateTest, ClosedGateHoldsNewReadersUntilTheReplaceIsOver) {
  support::TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  std::atomic<bool> closed{false};
  std::thread save([&] {
    const GateClosure closure(path.c_str());
    closed = true;
    std::this_thread::sleep_for(kHeld);
  });
  while (!closed) std::this_thread::yield();
  const Milliseconds waited = ReaderWait(path);
  save.join();
  EXPECT_GE(waited, kHeld - kTick);
  EXPECT_LT(waited, Milliseconds(kLongestGateClosureMilliseconds));
}

// A reader that died inside stays counted: the save waits for it only the
// drain's bound, then goes on to the replace.
TEST(ReaderGateTest, SaveWaitsForAReaderInsideOnlyABoundedTime) {
  support::TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  auto stuck = std::make_unique<ReaderPass>(path.c_str());
  const auto start = Clock::now();
  { const GateClosure closure(path.c_str()); }
  const Milliseconds waited = Since(start);
  stuck.reset();
  EXPECT_GE(waited, Milliseconds(kGateDrainMilliseconds) - kTick);
  EXPECT_LT(waited, Milliseconds(kGateDrainMilliseconds) + Milliseconds(kLongestGateClosureMilliseconds));
}

// A save that died with the gate closed: a reader waits at most the longest
// closure, and once the closure is that old, readers pass at once.
TEST(ReaderGateTest, GateLeftClosedByADeadSaveOpensWithAge) {
  support::TempDirectory dir;
  const std::string path = dir.Path("p.ini");
  auto left = std::make_unique<GateClosure>(path.c_str());
  const Milliseconds first = ReaderWait(path);
  const Milliseconds second = ReaderWait(path);
  left.reset();  // the count goes back, so that the shared table is as before
  EXPECT_GE(first, Milliseconds(kLongestGateClosureMilliseconds) - kTick);
  EXPECT_LT(first, Milliseconds(2 * kLongestGateClosureMilliseconds));
  EXPECT_LT(second, kTick);
}

}  // namespace
}  // namespace vantor
#endif
