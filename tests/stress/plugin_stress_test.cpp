// Concurrent plug-in loads and frees through the exports: a slot is never
// handed to two holders at once, and when the threads are done every slot is
// free again and the module's last reference is gone.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/plugin/plugin_files.h"

namespace {

using plugin_test::Fixture;
using plugin_test::IsLoaded;
using plugin_test::Place;
using plugin_test::PlugInFiles;
using plugin_test::RecordFor;

constexpr int kThreads = 8;
constexpr int kRounds = 1500;
// Each thread holds up to this many plug-ins at once: 8 x 24 stays below the
// 255 slots, so every load must get a handle.
constexpr int kHeldPerThread = 24;
constexpr uint32_t kSlots = 256;
constexpr uint32_t kLastHandle = kSlots - 1;

struct Tally {
  std::atomic<int> owner[kSlots] = {};  // 0: free, else the holding thread + 1
  std::atomic<int> doubleClaims{0};
  std::atomic<int> noHandle{0};
  std::atomic<int> failedLoads{0};
  std::atomic<int> failedFrees{0};
  std::atomic<long> loads{0};
};

uint32_t LoadOne(const std::string& path, Tally& tally) {
  PlugInFindData search = RecordFor(path);
  if (VantorLoadPlugIn(&search, 0, nullptr, nullptr) != VANTOR_OK) {
    ++tally.failedLoads;
    return 0;
  }
  ++tally.loads;
  if (search.handle == 0 || search.handle > kLastHandle) {
    ++tally.noHandle;
    return 0;
  }
  return search.handle;
}

void Churn(int self, const std::string& path, Tally& tally) {
  std::vector<uint32_t> held;
  auto freeOne = [&](size_t index) {
    const uint32_t handle = held[index];
    held[index] = held.back();
    held.pop_back();
    // Give the slot up before freeing it: another thread may claim it at once.
    int expected = self + 1;
    if (!tally.owner[handle].compare_exchange_strong(expected, 0)) ++tally.doubleClaims;
    if (VantorFreePlugIn(handle) != VANTOR_OK) ++tally.failedFrees;
  };
  for (int round = 0; round < kRounds; ++round) {
    if (held.size() < kHeldPerThread && (round % 3 != 2 || held.empty())) {
      const uint32_t handle = LoadOne(path, tally);
      if (handle == 0) continue;
      int expected = 0;
      if (!tally.owner[handle].compare_exchange_strong(expected, self + 1)) ++tally.doubleClaims;
      held.push_back(handle);
    } else {
      freeOne((static_cast<size_t>(round) * 7u) % held.size());
    }
  }
  while (!held.empty()) freeOne(held.size() - 1);
}

TEST(PlugInStress, ConcurrentLoadsAndFreesNeverShareOrLoseASlot) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kOneExport, "stress.kqz");

  Tally tally;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Churn, t, std::cref(path), std::ref(tally));
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(tally.doubleClaims.load(), 0);
  EXPECT_EQ(tally.noHandle.load(), 0);
  EXPECT_EQ(tally.failedLoads.load(), 0);
  EXPECT_EQ(tally.failedFrees.load(), 0);
  EXPECT_GE(tally.loads.load(), static_cast<long>(kThreads) * kRounds / 2);
  EXPECT_FALSE(IsLoaded(path)) << "every load was matched by a free";

  // No slot was lost: all 255 are free again, handed out lowest first.
  for (uint32_t expected = 1; expected <= kLastHandle; ++expected) {
    ASSERT_EQ(LoadOne(path, tally), expected);
  }
  PlugInFindData full = RecordFor(path);
  EXPECT_EQ(VantorLoadPlugIn(&full, 0, nullptr, nullptr), VANTOR_OK);
  EXPECT_EQ(full.handle, 0u);
  ::FreeLibrary(::GetModuleHandleA(path.c_str()));  // the load outside the table
  for (uint32_t handle = 1; handle <= kLastHandle; ++handle) EXPECT_EQ(VantorFreePlugIn(handle), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(path));
}

// Frees racing for the same handles: each held slot is freed exactly once.
TEST(PlugInStress, RacingFreesOfOneHandleSucceedOnce) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kTwoExports, "race.kqz");
  constexpr int kRaces = 200;
  constexpr int kRacers = 4;
  Tally tally;
  for (int race = 0; race < kRaces; ++race) {
    std::vector<uint32_t> handles;
    for (int i = 0; i < kRacers; ++i) handles.push_back(LoadOne(path, tally));
    std::atomic<int> freed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> racers;
    for (int r = 0; r < kRacers; ++r) {
      racers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (uint32_t handle : handles) {
          if (VantorFreePlugIn(handle) == VANTOR_OK) ++freed;
        }
      });
    }
    go = true;
    for (std::thread& racer : racers) racer.join();
    ASSERT_EQ(freed.load(), kRacers) << "race " << race;
    ASSERT_FALSE(IsLoaded(path)) << "race " << race;
  }
  EXPECT_EQ(tally.noHandle.load(), 0);
  EXPECT_EQ(tally.failedLoads.load(), 0);
}

}  // namespace
