// Loading plug-ins through the exports: resolved functions, the handles the
// table hands out, frees, the full table, concurrent use and the start-up and
// shut-down steps. Each test case runs in a process of its own, so the table
// is all free when a case begins.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/plugin/plugin_files.h"

namespace {

using plugin_test::Fixture;
using plugin_test::IsLoaded;
using plugin_test::Load;
using plugin_test::Place;
using plugin_test::PlugInFiles;
using plugin_test::RecordFor;

// What the record holds after a failed load, and after a successful one that found the table full.
constexpr uint32_t kNoHandle = 0;
constexpr uint32_t kFirstHandle = 1;
constexpr uint32_t kLastHandle = 255;
constexpr uint32_t kKindOne = 1;  // "kqz"
// The fixtures' functions return distinct numbers, so a call through a resolved pointer shows
// which module and which function it reached.
constexpr int kOneExportFirst = 11;
constexpr int kTwoExportsFirst = 21;
constexpr int kTwoExportsSecond = 22;
// A marker that is neither null nor a fixture's function, so an entry left alone can be told from
// one set to null.
const FARPROC kUntouchedProc = reinterpret_cast<FARPROC>(0x5A5A5A5A);

using FixtureFunction = int (*)();

// The pointer is called unchecked; callers assert that it is not null first.
int Call(FARPROC proc) { return reinterpret_cast<FixtureFunction>(proc)(); }

// Runs the whole path of a plug-in: the record filled by the search goes unchanged into the load,
// and the handle the load stores there goes into the free. The search and the loaded module are
// independent, so closing the one leaves the other.
TEST(PlugInLoad, FoundFileLoadsWithHandleOneAndZeroNamesResolveNothing) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kTwoExports, "found.kqz");
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = kKindOne;
  ASSERT_EQ(VantorFindPlugInEx(&search, files.Directory().c_str()), VANTOR_OK);
  ASSERT_EQ(std::string(search.filePath), path);

  FARPROC procs[1] = {kUntouchedProc};
  // Checked before the load, so that the module being there afterwards is the load's doing.
  ASSERT_FALSE(IsLoaded(path));
  EXPECT_EQ(VantorLoadPlugIn(&search, 0, nullptr, procs), VANTOR_OK);
  EXPECT_EQ(search.handle, kFirstHandle);
  EXPECT_TRUE(IsLoaded(path));
  // With a count of zero the names may be null, and the result array is not written even though
  // one is passed.
  EXPECT_EQ(procs[0], kUntouchedProc);
  EXPECT_EQ(VantorFindPlugInClose(&search), 0) << "closing the search leaves the plug-in loaded";
  EXPECT_TRUE(IsLoaded(path));

  EXPECT_EQ(VantorFreePlugIn(search.handle), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(path));
}

// Asks both fixtures for the same two names. A name the module lacks does not fail the load: the
// result is still VANTOR_OK, and its entry becomes null.
TEST(PlugInLoad, ResolvesEachNameAndNamesTheModuleLacksGiveNull) {
  struct Case {
    Fixture fixture;
    int first;
    bool hasSecond;
  };
  const Case cases[] = {{Fixture::kOneExport, kOneExportFirst, false},
                        {Fixture::kTwoExports, kTwoExportsFirst, true}};
  PlugInFiles files(Place::kTemporaryDirectory);
  int sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Each case needs a file name of its own, since the copy refuses to overwrite: resolve1.kqz,
    // then resolve2.kqz.
    const std::string path = files.Copy(c.fixture, "resolve" + std::to_string(++sequence) + ".kqz");
    const char* const names[] = {"FixtureFirst", "FixtureSecond"};
    // One entry more than the two names asked for; the third shows a write past the count.
    FARPROC procs[3] = {kUntouchedProc, kUntouchedProc, kUntouchedProc};
    PlugInFindData search = RecordFor(path);
    ASSERT_EQ(VantorLoadPlugIn(&search, 2, names, procs), VANTOR_OK);
    ASSERT_NE(search.handle, kNoHandle);
    ASSERT_NE(procs[0], nullptr);
    EXPECT_EQ(Call(procs[0]), c.first);
    if (c.hasSecond) {
      ASSERT_NE(procs[1], nullptr);
      EXPECT_EQ(Call(procs[1]), kTwoExportsSecond);
    } else {
      EXPECT_EQ(procs[1], nullptr);
    }
    EXPECT_EQ(procs[2], kUntouchedProc) << "only `count` entries are written";
    EXPECT_EQ(VantorFreePlugIn(search.handle), VANTOR_OK);
  }
}

// `count` takes a 32-bit stack slot of which only the low half counts; a
// caller may leave anything in the high half.
TEST(PlugInLoad, OnlyTheLowHalfOfTheCountSlotCounts) {
  using WideCall = VantorResult(WINAPI*)(PlugInFindData*, uint32_t, const char* const*, FARPROC*);
  // The export is fetched by name and called through a type whose count is 32 bits wide, so the
  // compiler passes the high half on instead of narrowing the argument.
  HMODULE library = ::GetModuleHandleA("Vantor.dll");
  ASSERT_NE(library, nullptr);
  auto call =
      reinterpret_cast<WideCall>(reinterpret_cast<void*>(::GetProcAddress(library, "VantorLoadPlugIn")));
  ASSERT_NE(call, nullptr);

  struct Case {
    uint32_t slot;
    uint16_t resolved;
  };
  // The low halves are 0, 1 and 2. Taken whole, even the first slot would mean 65536 names, far
  // past the two in the array.
  const Case cases[] = {{0x00010000u, 0}, {0xFFFF0001u, 1}, {0xABCD0002u, 2}};
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kTwoExports, "wide.kqz");
  const char* const names[] = {"FixtureFirst", "FixtureSecond"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    FARPROC procs[3] = {kUntouchedProc, kUntouchedProc, kUntouchedProc};
    PlugInFindData search = RecordFor(path);
    ASSERT_EQ(call(&search, c.slot, names, procs), VANTOR_OK);
    for (uint16_t i = 0; i < std::size(procs); ++i) {
      // Entries below the low half must be real functions, neither null nor the marker; those from
      // there on must still hold the marker.
      if (i < c.resolved) {
        EXPECT_NE(procs[i], nullptr) << i;
        EXPECT_NE(procs[i], kUntouchedProc) << i;
      } else {
        EXPECT_EQ(procs[i], kUntouchedProc) << i;
      }
    }
    EXPECT_EQ(VantorFreePlugIn(search.handle), VANTOR_OK);
  }
  EXPECT_FALSE(IsLoaded(path));
}

// Three ways for the system to refuse: a file that is no module, a path with no file, and an empty
// path. In each the handle is reset, while the result array stays as it was.
TEST(PlugInLoad, FileTheSystemCannotLoadFailsWithHandleZero) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string text = files.WriteText("text.kqz", "this is no module");
  const std::string missing = files.Directory() + "\\missing.kqz";
  for (const std::string& path : {text, missing, std::string()}) {
    SCOPED_TRACE(path);
    PlugInFindData search = RecordFor(path);
    // A stale number, so that the zero found afterwards must have been written by the failing
    // load.
    search.handle = 77;
    const char* const names[] = {"FixtureFirst"};
    FARPROC procs[1] = {kUntouchedProc};
    EXPECT_EQ(VantorLoadPlugIn(&search, 1, names, procs), VANTOR_ERROR);
    EXPECT_EQ(search.handle, kNoHandle);
    EXPECT_EQ(procs[0], kUntouchedProc);
  }
  // The failures claimed no slot.
  EXPECT_EQ(Load(files.Copy(Fixture::kOneExport, "after.kqz")), kFirstHandle);
  // Freed here because the copy cannot be deleted while it is loaded.
  EXPECT_EQ(VantorFreePlugIn(kFirstHandle), VANTOR_OK);
}

// Fills filePath to its last byte, leaving no terminator. The load has to refuse such a record
// instead of reading on into the fields behind it, and it still sets the handle to zero.
TEST(PlugInLoad, UnterminatedPathIsRefused) {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  std::memset(search.filePath, 'x', sizeof search.filePath);
  EXPECT_EQ(VantorLoadPlugIn(&search, 0, nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(search.handle, kNoHandle);
}

// Slots go by the lowest free number, not by file: a takes 1, b takes 2, and once 1 is free b
// takes that as well. The next load finds 1 and 2 held and gets 3. One file may thus sit in
// several slots, each with a module reference of its own.
TEST(PlugInTable, LowestFreeHandleIsHandedOutAndReusedAfterAFree) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string a = files.Copy(Fixture::kOneExport, "a.kqz");
  const std::string b = files.Copy(Fixture::kTwoExports, "b.kqz");
  EXPECT_EQ(Load(a), 1u);
  EXPECT_EQ(Load(b), 2u);
  EXPECT_EQ(VantorFreePlugIn(1), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_EQ(Load(b), 1u);
  EXPECT_EQ(Load(a), 3u);
  for (uint32_t handle : {1u, 2u, 3u}) EXPECT_EQ(VantorFreePlugIn(handle), VANTOR_OK) << handle;
  // The module of b was held by slots 1 and 2, so it goes only when both are freed.
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_FALSE(IsLoaded(b));
}

// Loads one file 255 times to fill the table, then once more. That last load succeeds and resolves
// its function but gets handle zero, so no call to VantorFreePlugIn can release it.
TEST(PlugInTable, FullTableLoadsWithHandleZeroAndTheModuleStaysOutsideIt) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kOneExport, "many.kqz");
  for (uint32_t expected = kFirstHandle; expected <= kLastHandle; ++expected) {
    ASSERT_EQ(Load(path), expected);
  }
  const char* const names[] = {"FixtureFirst"};
  FARPROC procs[1] = {nullptr};
  PlugInFindData search = RecordFor(path);
  EXPECT_EQ(VantorLoadPlugIn(&search, 1, names, procs), VANTOR_OK);
  EXPECT_EQ(search.handle, kNoHandle);
  ASSERT_NE(procs[0], nullptr) << "the functions are resolved all the same";
  EXPECT_EQ(Call(procs[0]), kOneExportFirst);

  for (uint32_t handle = kFirstHandle; handle <= kLastHandle; ++handle) {
    ASSERT_EQ(VantorFreePlugIn(handle), VANTOR_OK) << handle;
  }
  // Only the reference outside the table is left, and only the caller can
  // drop it.
  HMODULE outside = ::GetModuleHandleA(path.c_str());
  ASSERT_NE(outside, nullptr);
  // The slots are usable again although the module is still loaded; this load and free add and
  // drop one reference, and the one outside the table remains.
  EXPECT_EQ(Load(path), kFirstHandle);
  EXPECT_EQ(VantorFreePlugIn(kFirstHandle), VANTOR_OK);
  EXPECT_TRUE(IsLoaded(path));
  ::FreeLibrary(outside);
  EXPECT_FALSE(IsLoaded(path));
}

// With only slot 1 held, the numbers cover zero, two empty slots and values past the end. 257
// matters most: cut to its low byte it would be 1, and the held plug-in would be freed by mistake.
TEST(PlugInFree, NumbersThatHoldNoPlugInFailAndChangeNothing) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kOneExport, "held.kqz");
  ASSERT_EQ(Load(path), kFirstHandle);
  for (uint32_t handle : {0u, 2u, kLastHandle, 256u, 257u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(VantorFreePlugIn(handle), VANTOR_ERROR);
    EXPECT_TRUE(IsLoaded(path));
  }
  EXPECT_EQ(VantorFreePlugIn(kFirstHandle), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(path));
  EXPECT_EQ(VantorFreePlugIn(kFirstHandle), VANTOR_ERROR) << "the second free of one handle";
}

// Threads that load and free at once: no handle is handed to two holders at
// the same time, every free of a held handle succeeds, and afterwards every
// slot is free again and every module reference is dropped.
TEST(PlugInTable, ConcurrentLoadsAndFreesNeverShareOrLoseASlot) {
  constexpr int kThreads = 8;
  // Eight threads times 31 leave 7 slots free, and a thread frees one before it loads the next, so
  // the table does not fill up and a handle of zero counts as a fault.
  constexpr int kHeldPerThread = 31;  // 248 of the 255 slots held at once
  constexpr int kChurnRounds = 300;
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kTwoExports, "shared.kqz");

  // Indexed by handle, so entry 0 is unused. Threads are numbered from 1 because 0 means free.
  std::atomic<int> holder[kLastHandle + 1] = {};  // 0 or the holding thread's number
  // The threads add up their faults here, and the main thread checks the sum after joining them.
  std::atomic<int> faults{0};
  std::atomic<int> started{0};
  // Sized before the threads start, and each thread touches only its own inner vector, so no lock
  // is needed.
  std::vector<std::vector<uint32_t>> held(kThreads);

  // Claims a handle for a thread by swapping its entry from 0 to the thread's number. If the table
  // gave one handle to two holders, the second swap fails and counts as a fault. The range check
  // comes first because the handle is used as an index.
  auto take = [&](int thread, uint32_t handle) {
    int expectedFree = 0;
    const bool inTable = handle >= kFirstHandle && handle <= kLastHandle;
    if (!inTable || !holder[handle].compare_exchange_strong(expectedFree, thread)) {
      ++faults;
      return false;
    }
    held[thread - 1].push_back(handle);
    return true;
  };
  auto work = [&](int thread) {
    ++started;
    while (started.load() < kThreads) std::this_thread::yield();  // start together
    for (int i = 0; i < kHeldPerThread; ++i) take(thread, Load(path));
    for (int round = 0; round < kChurnRounds; ++round) {
      std::vector<uint32_t>& mine = held[thread - 1];
      // Can be empty only after failed claims; the modulo below would then divide by zero.
      if (mine.empty()) break;
      // Walks through the positions so that different slots are given up: with 31 held, round 0
      // takes position 0, round 30 takes position 30 and round 31 starts again at 0.
      const uint32_t handle = mine[round % mine.size()];
      mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(round % mine.size()));
      // Cleared before the free, not after. As soon as the slot is free another thread may be
      // given the same handle, and a late clear would wipe out that thread's claim.
      holder[handle] = 0;
      if (VantorFreePlugIn(handle) != VANTOR_OK) ++faults;
      take(thread, Load(path));
    }
    // Drops what the thread still holds, so that the table is empty when all have been joined.
    for (uint32_t handle : held[thread - 1]) {
      holder[handle] = 0;
      if (VantorFreePlugIn(handle) != VANTOR_OK) ++faults;
    }
  };
  std::vector<std::thread> threads;
  for (int thread = 1; thread <= kThreads; ++thread) threads.emplace_back(work, thread);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);

  // No slot was lost: all 255 can be claimed again, in order, and no more.
  for (uint32_t expected = kFirstHandle; expected <= kLastHandle; ++expected) ASSERT_EQ(Load(path), expected);
  // The load after the 255th finds no slot, which shows that no handle beyond the range is given
  // out.
  PlugInFindData beyond = RecordFor(path);
  EXPECT_EQ(VantorLoadPlugIn(&beyond, 0, nullptr, nullptr), VANTOR_OK);
  EXPECT_EQ(beyond.handle, kNoHandle);
  for (uint32_t handle = kFirstHandle; handle <= kLastHandle; ++handle) {
    ASSERT_EQ(VantorFreePlugIn(handle), VANTOR_OK);
  }
  // With the table empty, the load beyond it should have left exactly one reference. Dropping that
  // one must unload the module; if it stays, some load was not matched by a free.
  HMODULE outside = ::GetModuleHandleA(path.c_str());
  ASSERT_NE(outside, nullptr);
  ::FreeLibrary(outside);
  EXPECT_FALSE(IsLoaded(path)) << "a load or free was lost: the module's references do not balance";
}

// The first start-up forgets what was loaded before it, so slot 1 is handed out anew while the old
// module stays in the process. The second start-up leaves the table alone, and two shut-downs are
// then needed before the plug-ins go.
TEST(PlugInLifecycle, FirstStartupEmptiesTheTableWithoutUnloading) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string before = files.Copy(Fixture::kOneExport, "before.kqz");
  const std::string after = files.Copy(Fixture::kTwoExports, "after.kqz");
  ASSERT_EQ(Load(before), kFirstHandle);

  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_TRUE(IsLoaded(before)) << "emptying the table unloads nothing";
  // The same number as before the start-up, now for another file.
  EXPECT_EQ(Load(after), kFirstHandle);
  EXPECT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(Load(after), 2u) << "a later start-up only counts";

  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_TRUE(IsLoaded(after)) << "only the last shut-down unloads";
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(after));
  // Its reference can no longer be reached through a handle, so the test drops it by hand below;
  // otherwise the file could not be deleted.
  EXPECT_TRUE(IsLoaded(before)) << "the table forgot it at start-up";
  ::FreeLibrary(::GetModuleHandleA(before.c_str()));
}

// A shut-down without a start-up lowers the count below "not started" and
// still frees the table; the start-up that follows only counts.
TEST(PlugInLifecycle, ShutdownWithoutStartupUnloadsWhatTheTableHolds) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string a = files.Copy(Fixture::kOneExport, "a.kqz");
  const std::string b = files.Copy(Fixture::kTwoExports, "b.kqz");
  ASSERT_EQ(Load(a), kFirstHandle);
  ASSERT_EQ(Load(b), 2u);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_FALSE(IsLoaded(b));
  // The shut-down also emptied the slots, so the old handle holds nothing.
  EXPECT_EQ(VantorFreePlugIn(kFirstHandle), VANTOR_ERROR);

  // Loaded between the shut-down and the start-up. Had that start-up been treated as the first,
  // slot 1 would be empty and the free below would fail.
  ASSERT_EQ(Load(b), kFirstHandle);
  EXPECT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(VantorFreePlugIn(kFirstHandle), VANTOR_OK) << "that start-up did not empty the table";
  EXPECT_FALSE(IsLoaded(b));
}

// Slot 1 changes from a to b before the shut-down, which leaves b in slots 1, 2 and 3 with three
// module references. The shut-down has to drop all three; one unload per file would leave b
// loaded.
TEST(PlugInLifecycle, LastShutdownUnloadsEveryHeldPlugInAndFreesItsSlot) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string a = files.Copy(Fixture::kOneExport, "a.kqz");
  const std::string b = files.Copy(Fixture::kTwoExports, "b.kqz");
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  ASSERT_EQ(Load(a), 1u);
  ASSERT_EQ(Load(b), 2u);
  ASSERT_EQ(Load(b), 3u);
  ASSERT_EQ(VantorFreePlugIn(1), VANTOR_OK);
  ASSERT_EQ(Load(b), 1u);

  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_FALSE(IsLoaded(b)) << "every slot's reference is dropped";
  // A free that succeeded here would drop a reference the shut-down had already dropped.
  for (uint32_t handle : {1u, 2u, 3u}) EXPECT_EQ(VantorFreePlugIn(handle), VANTOR_ERROR) << handle;
}

}  // namespace
