// Start-up and shut-down counting through the exports, observed through the
// main context: its window and whether calls marshalled to it are accepted.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/context/context_test_support.h"

namespace {

using namespace context_test;

void VANTOR_API NoOp(uintptr_t, uintptr_t) {}

bool Started() { return VantorYieldToMain(NoOp, 0, 0) == VANTOR_OK; }

TEST(Lifecycle, YieldToMainFailsBeforeTheFirstStartup) {
  EXPECT_FALSE(Started());
  EXPECT_EQ(FindContextWindow(::GetCurrentThreadId()), nullptr);
}

TEST(Lifecycle, OnlyTheLastOfTwoShutdownsStopsTheLibrary) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  HWND mainWindow = FindContextWindow(::GetCurrentThreadId());
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(FindContextWindow(::GetCurrentThreadId()), mainWindow) << "a second start-up only counts";

  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_TRUE(Started());
  EXPECT_TRUE(::IsWindow(mainWindow));

  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(Started());
  EXPECT_FALSE(::IsWindow(mainWindow));
  EXPECT_FALSE(ContextClassRegistered());
  EXPECT_EQ(VantorSendMessage(::GetCurrentThreadId(), WM_NULL, 0, 0), VANTOR_ERROR)
      << "the main thread's entry is removed";
}

TEST(Lifecycle, ShutdownWithoutStartupNeedsAnExtraStartup) {
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);  // the count goes to -2
  EXPECT_EQ(VantorStartup(), VANTOR_OK);   // back to -1: no work
  EXPECT_FALSE(Started());
  EXPECT_EQ(FindContextWindow(::GetCurrentThreadId()), nullptr);

  EXPECT_EQ(VantorStartup(), VANTOR_OK);  // the real first start-up
  EXPECT_TRUE(Started());
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(Started());
}

TEST(Lifecycle, StartupEntersTheMainThreadAndItsWindowGetsMessages) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  HWND mainWindow = FindContextWindow(::GetCurrentThreadId());
  ASSERT_NE(mainWindow, nullptr);
  // The main context has no handler: DefWindowProcA stores the text.
  EXPECT_EQ(VantorSendMessage(::GetCurrentThreadId(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("main")),
            VANTOR_OK);
  char text[16] = {};
  ::GetWindowTextA(mainWindow, text, sizeof text);
  EXPECT_STREQ(text, "main");
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
}

TEST(Lifecycle, ANewFirstStartupMayComeFromAnotherThread) {
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  ASSERT_FALSE(Started());

  Task task;
  std::atomic<bool> started{false};
  std::atomic<bool> finish{false};
  std::atomic<DWORD> otherId{0};
  std::thread other([&] {
    otherId = ::GetCurrentThreadId();
    started = VantorStartup() == VANTOR_OK;
    PumpUntil([&] { return finish.load(); }, INFINITE);
    VantorShutdown();  // on the thread that owns the window
  });
  ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
  ASSERT_TRUE(Started());
  EXPECT_EQ(VantorYieldToMain(RunTask, Pass(&task), 0), VANTOR_OK);
  const DWORD start = ::GetTickCount();
  while (task.runs == 0 && ::GetTickCount() - start < kPumpTimeoutMs) ::Sleep(kPumpSliceMs);
  EXPECT_EQ(task.runs, 1);
  EXPECT_EQ(task.ranOn, otherId.load()) << "the call runs on the new main thread";
  finish = true;
  other.join();
  EXPECT_FALSE(Started());
  EXPECT_FALSE(ContextClassRegistered());
}

TEST(Lifecycle, AFailedFirstStartupIsNotRetriedUntilTheCountIsBack) {
  // A class of that name already registered for the library's module makes
  // the main context window impossible to create.
  ASSERT_TRUE(RegisterSquatterClass());

  EXPECT_EQ(VantorStartup(), VANTOR_ERROR);
  EXPECT_FALSE(Started());
  ASSERT_TRUE(::UnregisterClassA(kClassName, VantorModule()));
  EXPECT_EQ(VantorStartup(), VANTOR_OK) << "later start-ups only count";
  EXPECT_FALSE(Started());
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_FALSE(Started());
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);  // back to "not started"

  EXPECT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_TRUE(Started());
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
}

TEST(Lifecycle, DebugLevelIsZeroStartedOrNot) {
  EXPECT_EQ(VantorGetDebugLevel(), 0);
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  EXPECT_EQ(VantorGetDebugLevel(), 0);
  EXPECT_EQ(VantorShutdown(), VANTOR_OK);
}

// A worker that makes the first start-up becomes the main context; the last
// shut-down takes down the main window only and leaves the worker reachable.
std::atomic<int> WorkerUserMessages{0};
LRESULT VANTOR_API WorkerHandler(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_USER) ++WorkerUserMessages;
  return message == WM_USER ? 1 : 0;
}

TEST(Lifecycle, StartupOnAWorkerKeepsTheWorkersOwnEntry) {
  uint32_t worker = 0;
  HWND workerWindow = nullptr;
  ASSERT_EQ(VantorThreadCreate(&worker, &workerWindow, WorkerHandler), VANTOR_OK);
  ASSERT_TRUE(RunOnContext(worker, [] { EXPECT_EQ(VantorStartup(), VANTOR_OK); }));
  EXPECT_TRUE(Started());

  Task task;
  EXPECT_EQ(VantorYieldToMain(RunTask, Pass(&task), 0), VANTOR_OK);
  ASSERT_TRUE(RunOnContext(worker, nullptr));  // runs after the call above
  EXPECT_EQ(task.ranOn, worker);

  ASSERT_TRUE(RunOnContext(worker, [] { EXPECT_EQ(VantorShutdown(), VANTOR_OK); }));
  EXPECT_FALSE(Started());
  EXPECT_TRUE(::IsWindow(workerWindow));
  EXPECT_EQ(VantorSendMessage(worker, WM_USER, 0, 0), VANTOR_OK);
  EXPECT_EQ(WorkerUserMessages, 1) << "the worker is still reachable by its id";
  EXPECT_EQ(VantorThreadDestroy(worker), VANTOR_OK);
  EXPECT_FALSE(ContextClassRegistered());
}

}  // namespace
