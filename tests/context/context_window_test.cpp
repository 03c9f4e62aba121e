// The context windows as the system sees them: class, style, the extra slot
// during creation, the shared class registration, and what the window
// procedure does with WM_CONTEXT_CALL messages it did not get from the library.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/context/context_test_support.h"

namespace {

using namespace context_test;

// Looks at the library's context windows from outside, through system calls, window messages and a
// hook. The MainContext tests start the library on the test thread, find its window by class name
// and shut it down again afterwards. The creation test records the window's extra slot at every
// sent message, and the last two groups follow the shared class registration as main and worker
// windows come and go. Those groups expect no class to be left when they finish, so a test that
// leaves a context window behind can make a later one fail.
constexpr UINT kContextCall = VANTOR_WM_CONTEXT_CALL;

class MainContext : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window belongs to the thread that calls the start-up, which is why the search below uses
    // the current thread's id.
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
    window_ = FindContextWindow(::GetCurrentThreadId());
    ASSERT_NE(window_, nullptr);
  }
  // Also runs when SetUp or a test stops early at a failed assertion, so the window does not stay
  // for the next test.
  void TearDown() override { VantorShutdown(); }

  HWND window_ = nullptr;
};

TEST_F(MainContext, WindowIsAHiddenTopLevelWindowOfTheLibrarysClass) {
  EXPECT_FALSE(::IsWindowVisible(window_));
  EXPECT_EQ(::GetParent(window_), nullptr);
  EXPECT_EQ(::GetAncestor(window_, GA_PARENT), ::GetDesktopWindow()) << "not a message-only window";
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(window_, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
            static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(reinterpret_cast<HMODULE>(::GetWindowLongPtrA(window_, GWLP_HINSTANCE)), VantorModule());
  EXPECT_NE(::GetWindowLongPtrA(window_, 0), 0) << "the extra slot names the window's owner";

  WNDCLASSEXA info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(::GetClassInfoExA(VantorModule(), kClassName, &info));
  EXPECT_EQ(info.cbWndExtra, static_cast<int>(sizeof(LONG_PTR))) << "one pointer: 4 bytes on x86, 8 on x64";
  EXPECT_EQ(info.cbClsExtra, 0);
  EXPECT_EQ(info.style, 0u);
}

TEST_F(MainContext, StrayCallMessagesRunNothingAndTheWindowKeepsWorking) {
  // Shaped like the library's own record, but the library never posted it.
  struct ForeignRecord {
    VantorContextCallProc function;
    uintptr_t first;
    uintptr_t second;
  };
  Task stray;
  auto* foreign = new ForeignRecord{RunTask, Pass(&stray), 0};
  ASSERT_TRUE(::PostMessageA(window_, kContextCall, 0, reinterpret_cast<LPARAM>(foreign)));
  ASSERT_TRUE(::PostMessageA(window_, kContextCall, 0, 0));
  ::SendMessageA(window_, kContextCall, 0, reinterpret_cast<LPARAM>(foreign));
  PumpPending();
  EXPECT_EQ(stray.runs, 0);
  // Still ours, still intact: the window procedure neither ran nor freed it.
  EXPECT_EQ(foreign->function, &RunTask);
  EXPECT_EQ(foreign->first, Pass(&stray));
  delete foreign;

  Task real;
  ASSERT_EQ(VantorChangeContext(::GetCurrentThreadId(), RunTask, Pass(&real), 0), VANTOR_OK);
  EXPECT_TRUE(PumpUntil([&] { return real.runs == 1; }));
}

TEST_F(MainContext, CallsStillQueuedWhenTheWindowGoesAreNotRun) {
  Task task;
  // Only queued: nothing pumps between this line and the shut-down, so the call is still waiting
  // when its window goes.
  ASSERT_EQ(VantorYieldToMain(RunTask, Pass(&task), 0), VANTOR_OK);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  PumpPending();
  EXPECT_EQ(task.runs, 0);
  // Gives TearDown a window to destroy again.
  ASSERT_EQ(VantorStartup(), VANTOR_OK);  // for TearDown
}

TEST_F(MainContext, ACallWithAnInvalidFunctionIsSkipped) {
  // Accepted (not checked when posted) and skipped by the window.
  auto* notCode = reinterpret_cast<VantorContextCallProc>(static_cast<uintptr_t>(0x10));
  EXPECT_EQ(VantorYieldToMain(notCode, 0, 0), VANTOR_OK);
  // Posted behind the bad call, so once it has run the bad one has been dealt with and the thread
  // has survived it.
  Task after;
  ASSERT_EQ(VantorYieldToMain(RunTask, Pass(&after), 0), VANTOR_OK);
  EXPECT_TRUE(PumpUntil([&] { return after.runs == 1; }));
}

// ---- Creation: no message sent during it reaches an owner -------------------

struct SlotObservation {
  UINT message;
  LONG_PTR slot;
};
// Global because a hook procedure gets no pointer of the caller's.
std::vector<SlotObservation> Observed;

LRESULT CALLBACK ObserveContextWindows(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && IsContextWindow(sent->hwnd)) {
    Observed.push_back({sent->message, ::GetWindowLongPtrA(sent->hwnd, 0)});
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(ContextWindowCreation, NoMessageSentDuringCreationOrDestructionFindsAnOwner) {
  // Installed before the start-up, since the first messages are sent while the window is still
  // being created. It is limited to this thread, which needs no module handle.
  HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROC, ObserveContextWindows, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  std::vector<SlotObservation> creation;
  // The swap takes what creation produced and leaves Observed empty, so the second list holds only
  // messages from the shut-down.
  creation.swap(Observed);
  VantorShutdown();
  std::vector<SlotObservation> destruction;
  destruction.swap(Observed);
  ::UnhookWindowsHookEx(hook);

  // Without this flag the loop would pass on an empty list, for example if the hook had never seen
  // the window.
  bool sawCreate = false;
  for (const SlotObservation& seen : creation) {
    sawCreate = sawCreate || seen.message == WM_CREATE;
    EXPECT_EQ(seen.slot, 0) << "message 0x" << std::hex << seen.message;
  }
  EXPECT_TRUE(sawCreate);
  bool sawDestroy = false;
  for (const SlotObservation& seen : destruction) {
    sawDestroy = sawDestroy || seen.message == WM_DESTROY;
    // The slot is filled while the window is in use, so 0 here means it was cleared before
    // destruction began, not merely by the end.
    EXPECT_EQ(seen.slot, 0) << "message 0x" << std::hex << seen.message;
  }
  EXPECT_TRUE(sawDestroy);
}

// ---- One class registration for all context windows -------------------------

LRESULT VANTOR_API IgnoreAll(HWND, UINT, WPARAM, LPARAM) { return 0; }

enum class Window { kMain, kWorker };
struct ClassCase {
  const char* name;
  Window first;      // created first
  Window destroyed;  // destroyed first
};

class ClassRegistration : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassRegistration, IsSharedAndEndsWithTheLastWindow) {
  const ClassCase& c = GetParam();
  uint32_t worker = 0;
  HWND workerWindow = nullptr;
  // A failed ASSERT_EQ inside these lambdas leaves only the lambda; the test itself goes on.
  auto createMain = [] { ASSERT_EQ(VantorStartup(), VANTOR_OK); };
  auto createWorker = [&] { ASSERT_EQ(VantorThreadCreate(&worker, &workerWindow, IgnoreAll), VANTOR_OK); };
  auto destroyMain = [] { VantorShutdown(); };
  auto destroyWorker = [&] { VantorThreadDestroy(worker); };

  // Precondition: no earlier test left a context window or its class behind.
  EXPECT_FALSE(ContextClassRegistered());
  if (c.first == Window::kMain)
    createMain();
  else
    createWorker();
  EXPECT_TRUE(ContextClassRegistered());
  if (c.first == Window::kMain)
    createWorker();
  else
    createMain();
  EXPECT_TRUE(ContextClassRegistered());
  EXPECT_TRUE(::IsWindow(workerWindow));
  EXPECT_NE(FindContextWindow(::GetCurrentThreadId()), nullptr);

  if (c.destroyed == Window::kMain)
    destroyMain();
  else
    destroyWorker();
  EXPECT_TRUE(ContextClassRegistered()) << "one context window is left";
  if (c.destroyed == Window::kMain)
    destroyWorker();
  else
    destroyMain();
  // Read directly after the last destroy call, so a worker's window and its use of the class must
  // be gone by the time VantorThreadDestroy returns.
  EXPECT_FALSE(ContextClassRegistered());
}

const ClassCase kClassCases[] = {
    {"MainFirstMainDestroyedFirst", Window::kMain, Window::kMain},
    {"MainFirstWorkerDestroyedFirst", Window::kMain, Window::kWorker},
    {"WorkerFirstMainDestroyedFirst", Window::kWorker, Window::kMain},
    {"WorkerFirstWorkerDestroyedFirst", Window::kWorker, Window::kWorker},
};
// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Orders, ClassRegistration, ::testing::ValuesIn(kClassCases),
                         [](const ::testing::TestParamInfo<ClassCase>& param) { return param.param.name; });

// A shut-down that finds no main window, never created or destroyed already,
// must not give back a use of the class that a worker still holds.
struct NoWindowCase {
  const char* name;
  int startupsBefore;  // each followed by its shut-down
};

class ShutdownWithoutMainWindow : public ::testing::TestWithParam<NoWindowCase> {};

TEST_P(ShutdownWithoutMainWindow, LeavesTheClassCountAlone) {
  uint32_t worker = 0;
  HWND workerWindow = nullptr;
  ASSERT_EQ(VantorThreadCreate(&worker, &workerWindow, IgnoreAll), VANTOR_OK);
  // With 0 the main window never existed; with 1 it was created and destroyed once. Either way the
  // shut-down after the loop finds none.
  for (int i = 0; i < GetParam().startupsBefore; ++i) {
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
    ASSERT_EQ(VantorShutdown(), VANTOR_OK);
  }
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);  // nothing to destroy
  EXPECT_TRUE(ContextClassRegistered());
  // An empty body still makes the full round trip through the worker's window, which is all that
  // is needed here.
  EXPECT_TRUE(RunOnContext(worker, nullptr)) << "the worker's window still works";
  VantorThreadDestroy(worker);
  EXPECT_FALSE(ContextClassRegistered());
}

const NoWindowCase kNoWindowCases[] = {
    {"NeverCreated", 0},
    {"DestroyedAlready", 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, ShutdownWithoutMainWindow, ::testing::ValuesIn(kNoWindowCases),
                         [](const ::testing::TestParamInfo<NoWindowCase>& param) {
                           return param.param.name;
                         });

}  // namespace
