// The library's readers and a rewrite of the same file: readers pass
// together, a rewrite holds new readers until it is over and waits for the
// readers inside, and a reader's lock goes with its handle, so one that died
// costs no one anything.
#include "profile/engine/write/reader_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "profile/engine/platform/file_system.h"
#include "tests/profile/engine/engine_test_support.h"

namespace vantor {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kHeld{300};
// Timer ticks under Wine come every 10 to 16 ms; the waits measured here are
// checked with that much room.
constexpr Milliseconds kTick{50};
// What may pass for "at once" on a loaded machine: far below a wait that
// runs to a deadline (kReaderWaitMilliseconds), far above a preempted thread.
constexpr Milliseconds kPrompt{1000};

Milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

ScopedPlatformHandle Open(const std::string& path) {
  ScopedPlatformHandle file;
  EXPECT_TRUE(OpenForReading(path, &file)) << path;
  return file;
}

// A writer's handle: an exclusive range lock needs the right to write.
ScopedPlatformHandle OpenToWrite(const std::string& path) {
  ScopedPlatformHandle file;
  EXPECT_EQ(OpenForUpdate(path.c_str(), &file), UpdateOpen::kOpened) << path;
  return file;
}

// How long a reader on another thread, with a handle of its own, waits;
// `passed`, when given, is when it got through.
Milliseconds ReaderWait(const std::string& path, Clock::time_point* passed = nullptr) {
  Milliseconds waited{0};
  std::thread reader([&] {
    const ScopedPlatformHandle file = Open(path);
    const auto start = Clock::now();
    const ReaderPass pass(file.Get());
    if (passed != nullptr) *passed = Clock::now();
    waited = Since(start);
  });
  reader.join();
  return waited;
}

class ReaderGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path("p.ini");
    test::WriteBytes(path_, "[s]\nk=v\n");
  }
  support::TempDirectory dir_;
  std::string path_;
};

TEST_F(ReaderGateTest, ReadersPassTogether) {
  const ScopedPlatformHandle file = Open(path_);
  const ReaderPass inside(file.Get());
  EXPECT_LT(ReaderWait(path_), kPrompt);
}

TEST_F(ReaderGateTest, RewriteHoldsNewReadersUntilItIsOver) {
  std::atomic<int> taken{-1};
  Clock::time_point releasing;  // written by the rewrite before it lets readers in
  std::thread rewrite([&] {
    const ScopedPlatformHandle file = OpenToWrite(path_);
    ReaderExclusion readers(file.Get());
    taken = readers.Take(NowMilliseconds() + 1000) ? 1 : 0;
    std::this_thread::sleep_for(kHeld);
    releasing = Clock::now();
  });
  while (taken < 0) std::this_thread::yield();
  ASSERT_EQ(taken, 1);
  Clock::time_point passed;
  const Milliseconds waited = ReaderWait(path_, &passed);
  rewrite.join();
  // Ordered by the clock, not by how soon this thread ran after the Take.
  EXPECT_GE(passed, releasing) << "a reader passed while the rewrite held the slots";
  EXPECT_LT(waited, Milliseconds(kReaderWaitMilliseconds));
}

TEST_F(ReaderGateTest, RewriteWaitsForAReaderInsideUntilItsDeadline) {
  ScopedPlatformHandle reader = Open(path_);
  const ReaderPass inside(reader.Get());
  const ScopedPlatformHandle file = OpenToWrite(path_);
  {
    ReaderExclusion readers(file.Get());
    const auto start = Clock::now();
    EXPECT_FALSE(readers.Take(NowMilliseconds() + kHeld.count()));
    EXPECT_GE(Since(start), kHeld - kTick);
  }
  // The reader's lock goes with its handle, as when its process dies.
  reader.Close();
  ReaderExclusion readers(file.Get());
  const auto start = Clock::now();
  EXPECT_TRUE(readers.Take(NowMilliseconds() + kReaderWaitMilliseconds));
  EXPECT_LT(Since(start), kPrompt);
}

}  // namespace
}  // namespace vantor
