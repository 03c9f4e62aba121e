// How often the timer exports reach the loader: the library's live timers and its started state share one
// module reference, so a batch of timers adds and drops it once, and timers of a started library never
// touch it. The library's imports are patched to count the reference calls and pass them on.
#include <windows.h>

#include <atomic>
#include <ostream>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/core/import_patch.h"

namespace {

using vantor::test::ScopedImportPatch;
using vantor::test::VantorModule;

constexpr char kKernel[] = "KERNEL32.dll";
constexpr int kTimers = 20;
constexpr uint32_t kLongMs = 60 * 60 * 1000;
constexpr DWORD kFireTimeoutMs = 2000;

std::atomic<int> Holds{0};
std::atomic<int> Frees{0};
std::atomic<int> Fired{0};
ScopedImportPatch* HoldPatch = nullptr;
ScopedImportPatch* FreePatch = nullptr;

BOOL WINAPI CountingGetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
  const BOOL result = HoldPatch->Original<decltype(&::GetModuleHandleExA)>()(flags, name, module);
  if (result && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0 && *module == VantorModule()) {
    ++Holds;
  }
  return result;
}

// Also reached by the timer procedure's closing jump through the same import.
BOOL WINAPI CountingFreeLibrary(HMODULE module) {
  if (module == VantorModule()) ++Frees;
  return FreePatch->Original<decltype(&::FreeLibrary)>()(module);
}

void VANTOR_API CountFiring(uint32_t /*timerId*/, uintptr_t /*userValue*/) { ++Fired; }

struct LoaderCase {
  const char* name;
  bool started;       // the batch runs between VantorStartup and VantorShutdown
  int holdsAndFrees;  // module references added, and dropped, by the batch
};

void PrintTo(const LoaderCase& loaderCase, std::ostream* out) { *out << loaderCase.name; }

class TimerLoaderTest : public ::testing::TestWithParam<LoaderCase> {};

// A batch of pending timers, all but one stopped, the last one fired: its expiry drops the last hold.
TEST_P(TimerLoaderTest, ABatchOfTimersAddsAndDropsTheModuleReferenceAtMostOnce) {
  const LoaderCase& param = GetParam();
  if (param.started) {
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
  }
  {
    ScopedImportPatch hold(VantorModule(), kKernel, "GetModuleHandleExA",
                           reinterpret_cast<void*>(&CountingGetModuleHandleExA));
    ScopedImportPatch free(VantorModule(), kKernel, "FreeLibrary",
                           reinterpret_cast<void*>(&CountingFreeLibrary));
    ASSERT_TRUE(hold.IsActive());
    ASSERT_TRUE(free.IsActive());
    HoldPatch = &hold;
    FreePatch = &free;

    uint32_t ids[kTimers] = {};
    for (int i = 0; i < kTimers - 1; ++i)
      ASSERT_EQ(VantorTimerStart(&ids[i], kLongMs, CountFiring, 0), VANTOR_OK);
    ASSERT_EQ(VantorTimerStart(&ids[kTimers - 1], 0, CountFiring, 0), VANTOR_OK);
    EXPECT_EQ(Holds, param.holdsAndFrees);
    for (int i = 0; i < kTimers - 1; ++i) ASSERT_EQ(VantorTimerStop(ids[i]), VANTOR_OK);
    EXPECT_EQ(Frees, 0) << "the pending timer still holds the module";

    const DWORD start = ::GetTickCount();
    for (;;) {
      MSG message;
      while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
      const DWORD elapsed = ::GetTickCount() - start;
      if (Fired != 0 || elapsed >= kFireTimeoutMs) break;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kFireTimeoutMs - elapsed, QS_ALLINPUT);
    }
    EXPECT_EQ(Fired, 1);
    EXPECT_EQ(Holds, param.holdsAndFrees);
    EXPECT_EQ(Frees, param.holdsAndFrees);
  }
  if (param.started) {
    EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , TimerLoaderTest, ::testing::Values(LoaderCase{"NotStarted", false, 1}, LoaderCase{"Started", true, 0}),
    [](const ::testing::TestParamInfo<LoaderCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
