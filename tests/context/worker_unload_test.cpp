// Workers under the patterns real hosts use: a handler with a message loop of
// its own, a worker sending to the thread that destroys it, a worker that
// destroys itself, an unload while a worker still runs, instance bindings past
// their worker. Each test loads the library by name and ends by unloading it
// and running on, so that a call into unmapped code shows as a crash.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "core/scoped_handle.h"
#include "exports/vantor.h"
#include "support/message_pump.h"

namespace {

constexpr char kLibraryName[] = "Vantor.dll";
constexpr UINT kNestedLoop = WM_USER + 1;  // the handler runs its own message loop for kNestedMs
constexpr UINT kSendToMain = WM_USER + 2;  // the handler sends to the main context
constexpr UINT kBusy = WM_USER + 3;        // the handler sleeps kBusyMs
constexpr DWORD kNestedMs = 1000;
constexpr DWORD kBusyMs = 300;
constexpr DWORD kSettleMs = 100;  // long enough for the destroying thread to be waiting
// For anything that should come promptly: far below the destroy's 30 s stop
// wait, which a destroy that waits for the wrong thing runs into.
constexpr DWORD kSignalMs = 5000;
// How long a worker is held in its exit at most: far below the destroy's
// stop wait, far above what a destroy that does not wait takes.
constexpr DWORD kHoldExitMs = 500;
constexpr DWORD kRunOnMs = 300;     // after the unload, for a stray call into unmapped code to show
constexpr int kReuseCycles = 1000;  // workers made while looking for a reused thread id
constexpr uint32_t kInstance = 0x1616;
constexpr int kConcurrentDestroyRounds = 30;
constexpr DWORD kSliceMs = 10;
constexpr char kClassName[] = "ZEBSERVICE";

struct Api {
  HMODULE module = nullptr;
  VantorResult(VANTOR_API* startup)() = nullptr;
  VantorResult(VANTOR_API* shutdown)() = nullptr;
  VantorResult(VANTOR_API* create)(uint32_t*, HWND*, VantorMessageHandler) = nullptr;
  VantorResult(VANTOR_API* destroy)(uint32_t) = nullptr;
  VantorResult(VANTOR_API* send)(uint32_t, UINT, WPARAM, LPARAM) = nullptr;
  VantorResult(VANTOR_API* post)(uint32_t, UINT, WPARAM, LPARAM) = nullptr;
  VantorResult(VANTOR_API* change)(uint32_t, VantorContextCallProc, uintptr_t, uintptr_t) = nullptr;
  VantorResult(VANTOR_API* changeByInstance)(uint32_t, VantorContextCallProc, uintptr_t, uintptr_t) = nullptr;
  VantorResult(VANTOR_API* bind)(uint32_t, uint32_t) = nullptr;
  VantorResult(VANTOR_API* yield)(VantorContextCallProc, uintptr_t, uintptr_t) = nullptr;
  VantorResult(VANTOR_API* yieldToMain)(VantorContextCallProc, uintptr_t, uintptr_t) = nullptr;
};

template <typename Function>
void Resolve(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::GetProcAddress(module, name));
}

Api Library;
std::atomic<DWORD> MainThreadId{0};
std::atomic<VantorResult> SendResult{VANTOR_ERROR};
std::atomic<VantorResult> SelfDestroyResult{VANTOR_ERROR};
std::atomic<int> CallsRun{0};
vantor::ScopedHandle InNestedLoop(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
vantor::ScopedHandle AboutToSend(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
vantor::ScopedHandle CallRan(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
vantor::ScopedHandle DestroyedItself(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
std::atomic<DWORD> HeldExitThread{0};  // no thread has id 0
vantor::ScopedHandle InThreadExit(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
vantor::ScopedHandle ReleaseExit(::CreateEventA(nullptr, TRUE, FALSE, nullptr));

BOOL CALLBACK KeepContextWindow(HWND window, LPARAM found) {
  char name[sizeof kClassName + 1] = {};
  ::GetClassNameA(window, name, sizeof name);
  if (std::strcmp(name, kClassName) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

void RunNestedLoop() {
  ::SetEvent(InNestedLoop.Get());
  vantor::support::PumpMessagesFor(kNestedMs, kSliceMs);
}

LRESULT VANTOR_API Handler(HWND, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case kNestedLoop:
      RunNestedLoop();
      return 1;
    case kSendToMain:
      ::SetEvent(AboutToSend.Get());
      ::Sleep(kSettleMs);
      SendResult = Library.send(MainThreadId, WM_NULL, 0, 0);
      return 1;
    case kBusy:
      ::Sleep(kBusyMs);
      return 1;
    default:
      return 0;
  }
}

void VANTOR_API NoteCall(uintptr_t, uintptr_t) {
  ++CallsRun;
  ::SetEvent(CallRan.Get());
}

// Queues a call behind itself and destroys its own worker.
void VANTOR_API DestroyOwnWorker(uintptr_t threadId, uintptr_t) {
  Library.yield(NoteCall, 0, 0);
  SelfDestroyResult = Library.destroy(threadId);
  ::SetEvent(DestroyedItself.Get());
}

// Holds the thread named by HeldExitThread in its exit, where every module's
// thread detach runs under the loader lock, until ReleaseExit is set or
// kHoldExitMs have passed.
void NTAPI HoldThreadExit(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_DETACH || ::GetCurrentThreadId() != HeldExitThread.load()) return;
  ::SetEvent(InThreadExit.Get());
  ::WaitForSingleObject(ReleaseExit.Get(), kHoldExitMs);
}

// The host's only reference goes inside a call the main context runs.
void VANTOR_API ShutDownAndUnload(uintptr_t, uintptr_t) {
  Library.shutdown();
  ::FreeLibrary(Library.module);
}

bool Signalled(const vantor::ScopedHandle& event) {
  return ::WaitForSingleObject(event.Get(), kSignalMs) == WAIT_OBJECT_0;
}

bool Ended(const vantor::ScopedHandle& thread) {
  return ::WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0;
}

struct Worker {
  uint32_t id = 0;
  vantor::ScopedHandle thread;  // opened before it may end
};

class HostPattern : public ::testing::Test {
 protected:
  void SetUp() override {
    Library.module = ::LoadLibraryA(kLibraryName);
    ASSERT_NE(Library.module, nullptr) << "error " << ::GetLastError();
    Resolve(Library.module, "VantorStartup", Library.startup);
    Resolve(Library.module, "VantorShutdown", Library.shutdown);
    Resolve(Library.module, "VantorThreadCreate", Library.create);
    Resolve(Library.module, "VantorThreadDestroy", Library.destroy);
    Resolve(Library.module, "VantorSendMessage", Library.send);
    Resolve(Library.module, "VantorPostMessage", Library.post);
    Resolve(Library.module, "VantorChangeContext", Library.change);
    Resolve(Library.module, "VantorChangeContextByInstance", Library.changeByInstance);
    Resolve(Library.module, "VantorBindInstanceToContext", Library.bind);
    Resolve(Library.module, "VantorYield", Library.yield);
    Resolve(Library.module, "VantorYieldToMain", Library.yieldToMain);
    ASSERT_NE(Library.yieldToMain, nullptr);
  }

  static Worker Create() {
    Worker worker;
    HWND window = nullptr;
    EXPECT_EQ(Library.create(&worker.id, &window, Handler), VANTOR_OK);
    worker.thread.Reset(::OpenThread(SYNCHRONIZE, FALSE, worker.id));
    EXPECT_TRUE(worker.thread.IsValid());
    return worker;
  }

  // The host's last step: the library must go, and nothing may call into it afterwards.
  static void UnloadAndRunOn() {
    ASSERT_TRUE(::FreeLibrary(Library.module));
    const DWORD start = ::GetTickCount();
    while (::GetModuleHandleA(kLibraryName) != nullptr && ::GetTickCount() - start < kSignalMs) ::Sleep(1);
    EXPECT_EQ(::GetModuleHandleA(kLibraryName), nullptr) << "the library did not unload";
    vantor::support::PumpMessagesFor(kRunOnMs, kSliceMs);
  }

  // Makes workers until one runs under the given thread id; an invalid id when
  // none did within the cycles (another process may take a freed id first).
  static Worker CreateUnderId(DWORD threadId) {
    for (int i = 0; i < kReuseCycles; ++i) {
      Worker worker = Create();
      if (worker.id == threadId) return worker;
      EXPECT_EQ(Library.destroy(worker.id), VANTOR_OK);
    }
    return Worker();
  }

  // The library's window on this thread, or 0.
  static HWND OwnContextWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), KeepContextWindow, reinterpret_cast<LPARAM>(&found));
    return found;
  }
};

// A modal dialog, a message box or a "stay responsive" loop in a handler
// dispatches whatever comes; the stop must survive it.
TEST_F(HostPattern, TheStopReachesAWorkerInANestedMessageLoop) {
  Worker worker = Create();
  ASSERT_EQ(Library.post(worker.id, kNestedLoop, 0, 0), VANTOR_OK);
  ASSERT_TRUE(Signalled(InNestedLoop));
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(Library.destroy(worker.id), VANTOR_OK);
  EXPECT_LT(::GetTickCount() - start, kNestedMs + kSignalMs) << "the stop was lost in the nested loop";
  EXPECT_TRUE(Ended(worker.thread)) << "the destroy returned before the worker ended";
  UnloadAndRunOn();
}

// The worker sends a progress message to the main thread just as the main
// thread destroys it: the destroy must handle that send while it waits.
TEST_F(HostPattern, TheDestroyHandlesASendFromTheWorkerItWaitsFor) {
  ASSERT_EQ(Library.startup(), VANTOR_OK);
  MainThreadId = ::GetCurrentThreadId();
  Worker worker = Create();
  ASSERT_EQ(Library.post(worker.id, kSendToMain, 0, 0), VANTOR_OK);
  ASSERT_TRUE(Signalled(AboutToSend));
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(Library.destroy(worker.id), VANTOR_OK);
  EXPECT_LT(::GetTickCount() - start, kSettleMs + kSignalMs)
      << "the destroy and the send waited for each other";
  EXPECT_TRUE(Ended(worker.thread));
  EXPECT_EQ(SendResult, VANTOR_OK);
  EXPECT_EQ(Library.shutdown(), VANTOR_OK);
  UnloadAndRunOn();
}

// The host unloads while a worker is still busy with a call queued behind:
// the worker keeps the library mapped until it has left the library's code.
TEST_F(HostPattern, AWorkerKeepsTheLibraryMappedUntilItEnds) {
  Worker worker = Create();
  ASSERT_EQ(Library.post(worker.id, kBusy, 0, 0), VANTOR_OK);
  ASSERT_EQ(Library.change(worker.id, NoteCall, 0, 0), VANTOR_OK);
  ASSERT_TRUE(::FreeLibrary(Library.module));
  EXPECT_NE(::GetModuleHandleA(kLibraryName), nullptr) << "unmapped under a running worker";
  EXPECT_TRUE(Signalled(CallRan)) << "the queued call did not run";
  // What a host without the library's exports can still do to end a worker.
  ASSERT_TRUE(::PostThreadMessageA(worker.id, VANTOR_WM_CONTEXT_STOP, 0, 0));
  EXPECT_EQ(::WaitForSingleObject(worker.thread.Get(), kSignalMs), WAIT_OBJECT_0);
  Library.module = ::LoadLibraryA(kLibraryName);  // the reference UnloadAndRunOn gives back
  ASSERT_NE(Library.module, nullptr);
  UnloadAndRunOn();
}

// Against the documented rule, a worker's call destroys its own worker; the
// host then destroys it too while the worker is in its thread's exit, past the
// library's code, and must get it back only once it has ended.
TEST_F(HostPattern, TheHostsDestroyAfterAWorkerDestroyedItselfWaitsForIt) {
  Worker worker = Create();
  HeldExitThread = worker.id;
  VantorResult hostResult = VANTOR_ERROR;
  bool endedBeforeReturn = false;
  // Started before the worker holds the loader lock, which a thread's start needs.
  std::thread host([&] {
    if (!Signalled(InThreadExit)) return;
    hostResult = Library.destroy(worker.id);
    endedBeforeReturn = Ended(worker.thread);
    ::SetEvent(ReleaseExit.Get());
  });
  EXPECT_EQ(Library.change(worker.id, DestroyOwnWorker, worker.id, 0), VANTOR_OK);
  EXPECT_TRUE(Signalled(DestroyedItself));
  EXPECT_EQ(Library.change(worker.id, NoteCall, 0, 0), VANTOR_ERROR) << "nothing new reaches it";
  host.join();
  HeldExitThread = 0;
  EXPECT_EQ(SelfDestroyResult, VANTOR_OK);
  EXPECT_EQ(hostResult, VANTOR_OK);
  EXPECT_TRUE(endedBeforeReturn) << "the host's destroy returned while the worker still ran";
  EXPECT_EQ(CallsRun, 1) << "the call it queued before its destroy still ran";
  UnloadAndRunOn();
}

// A worker that destroyed itself and is never destroyed by the host ends on
// its own and leaves nothing behind.
TEST_F(HostPattern, AWorkerThatDestroyedItselfEndsOnItsOwn) {
  Worker worker = Create();
  ASSERT_EQ(Library.change(worker.id, DestroyOwnWorker, worker.id, 0), VANTOR_OK);
  ASSERT_EQ(::WaitForSingleObject(worker.thread.Get(), kSignalMs), WAIT_OBJECT_0);
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(Library.destroy(worker.id), VANTOR_OK);
  EXPECT_LT(::GetTickCount() - start, kSignalMs) << "the destroy waited for a thread that had ended";
  UnloadAndRunOn();
}

// A binding goes with its worker: it fails after the destroy, is free to be
// made again, and never reaches a later worker under the same thread id.
TEST_F(HostPattern, AnInstanceBindingGoesWithItsWorker) {
  Worker bound = Create();
  ASSERT_EQ(Library.bind(kInstance, bound.id), VANTOR_OK);
  ASSERT_EQ(Library.destroy(bound.id), VANTOR_OK);
  bound.thread.Close();  // an open handle would keep its id from being reused
  EXPECT_EQ(Library.changeByInstance(kInstance, NoteCall, 0, 0), VANTOR_ERROR);

  bool reused = false;
  for (int i = 0; i < kReuseCycles && !reused; ++i) {
    Worker later = Create();
    reused = later.id == bound.id;
    if (reused) {
      EXPECT_EQ(Library.changeByInstance(kInstance, NoteCall, 0, 0), VANTOR_ERROR)
          << "after " << i << " workers";
    }
    ASSERT_EQ(Library.destroy(later.id), VANTOR_OK);
  }
  // Thread ids are shared with every process of the system, so another may take the freed id first;
  // the rebinding below shows the binding gone either way.
  if (!reused) std::printf("no later worker had the id within %d\n", kReuseCycles);
  EXPECT_EQ(CallsRun, 0) << "the call by instance ran on an unrelated worker";

  Worker next = Create();
  EXPECT_EQ(Library.bind(kInstance, next.id), VANTOR_OK) << "the old binding is still held";
  EXPECT_EQ(Library.changeByInstance(kInstance, NoteCall, 0, 0), VANTOR_OK);
  EXPECT_TRUE(Signalled(CallRan));
  EXPECT_EQ(Library.destroy(next.id), VANTOR_OK);
  UnloadAndRunOn();
}

// A binding to the main thread outlives the last shut-down while that thread
// runs: it reaches the thread's next main context and is never made twice.
// A binding to a thread without a context goes when that thread ends.
TEST_F(HostPattern, ABindingToTheMainThreadOutlivesTheLastShutdownWhileTheThreadRuns) {
  ASSERT_EQ(Library.startup(), VANTOR_OK);
  ASSERT_EQ(Library.bind(kInstance, 0), VANTOR_OK);
  ASSERT_EQ(Library.shutdown(), VANTOR_OK);
  EXPECT_EQ(Library.changeByInstance(kInstance, NoteCall, 0, 0), VANTOR_ERROR) << "no context now";
  ASSERT_EQ(Library.startup(), VANTOR_OK);
  EXPECT_EQ(Library.bind(kInstance, 0), VANTOR_ERROR) << "the binding is still held";
  EXPECT_EQ(Library.changeByInstance(kInstance, NoteCall, 0, 0), VANTOR_OK)
      << "the same thread's new context";
  vantor::support::PumpMessagesUntil([] { return CallsRun.load() == 1; }, kSignalMs, kSliceMs);
  EXPECT_EQ(CallsRun, 1);

  std::thread([] { EXPECT_EQ(Library.bind(kInstance + 1, 0), VANTOR_OK); }).join();
  EXPECT_EQ(Library.bind(kInstance + 1, 0), VANTOR_OK) << "the binding went with its thread";
  EXPECT_EQ(Library.shutdown(), VANTOR_OK);
  UnloadAndRunOn();
}

// Against the documented rule, the last shut-down is made on another thread
// than the first start-up while the main thread handles messages: it returns
// at once, and the main thread destroys its window at its next dispatch.
TEST_F(HostPattern, ALastShutdownOnAnotherThreadHandsTheWindowToTheMainThread) {
  ASSERT_EQ(Library.startup(), VANTOR_OK);
  HWND mainWindow = OwnContextWindow();
  ASSERT_NE(mainWindow, nullptr);
  std::atomic<bool> done{false};
  std::atomic<VantorResult> result{VANTOR_ERROR};
  std::thread other([&] {
    result = Library.shutdown();
    done = true;
  });
  vantor::support::PumpMessagesUntil([&] { return done.load() && !::IsWindow(mainWindow); }, kSignalMs,
                                     kSliceMs);
  other.join();
  EXPECT_EQ(result, VANTOR_OK);
  EXPECT_FALSE(::IsWindow(mainWindow));
  UnloadAndRunOn();
}

// The same while the main thread only waits for that thread: the shut-down
// does not wait for it, the window keeps the library mapped until the main
// thread has destroyed it, and the library then goes.
TEST_F(HostPattern, ALastShutdownOnAnotherThreadWhileTheMainThreadWaitsLetsTheLibraryGoWithTheWindow) {
  ASSERT_EQ(Library.startup(), VANTOR_OK);
  HWND mainWindow = OwnContextWindow();
  ASSERT_NE(mainWindow, nullptr);
  const DWORD start = ::GetTickCount();
  std::thread([] { EXPECT_EQ(Library.shutdown(), VANTOR_OK); }).join();
  EXPECT_LT(::GetTickCount() - start, kSignalMs) << "the shut-down waited for the main thread";
  EXPECT_TRUE(::IsWindow(mainWindow));
  ASSERT_TRUE(::FreeLibrary(Library.module));
  EXPECT_NE(::GetModuleHandleA(kLibraryName), nullptr) << "the window's procedure is the library's";
  vantor::support::PumpMessagesUntil([&] { return ::GetModuleHandleA(kLibraryName) == nullptr; }, kSignalMs,
                                     kSliceMs);
  EXPECT_FALSE(::IsWindow(mainWindow));
  EXPECT_EQ(::GetModuleHandleA(kLibraryName), nullptr) << "the library stayed after its window went";
  vantor::support::PumpMessagesFor(kRunOnMs, kSliceMs);
}

// A call run by the main context shuts the library down and lets the host's
// last reference go: the call holds the module until it has returned.
TEST_F(HostPattern, ACallOnTheMainContextMayShutDownAndUnloadTheLibrary) {
  ASSERT_EQ(Library.startup(), VANTOR_OK);
  ASSERT_EQ(Library.yieldToMain(ShutDownAndUnload, 0, 0), VANTOR_OK);
  vantor::support::PumpMessagesUntil([] { return ::GetModuleHandleA(kLibraryName) == nullptr; }, kSignalMs,
                                     kSliceMs);
  EXPECT_EQ(::GetModuleHandleA(kLibraryName), nullptr) << "the library did not unload";
  vantor::support::PumpMessagesFor(kRunOnMs, kSliceMs);
}

// Two destroys of one busy worker at once: neither returns before it has ended.
TEST_F(HostPattern, EveryDestroyOfAWorkerWaitsForItWhicheverCameFirst) {
  int early = 0;
  for (int round = 0; round < kConcurrentDestroyRounds; ++round) {
    Worker worker = Create();
    ASSERT_EQ(Library.post(worker.id, kBusy, 0, 0), VANTOR_OK);
    std::atomic<int> returnedEarly{0};
    auto destroy = [&] {
      EXPECT_EQ(Library.destroy(worker.id), VANTOR_OK);
      if (!Ended(worker.thread)) ++returnedEarly;
    };
    std::thread first(destroy);
    std::thread second(destroy);
    first.join();
    second.join();
    early += returnedEarly;
  }
  EXPECT_EQ(early, 0) << "destroys returned with the worker still running";
  UnloadAndRunOn();
}

// A thread that started the library ends without shutting it down: a later
// worker under its id is an ordinary worker, reachable by that id.
TEST_F(HostPattern, ALaterWorkerUnderTheIdOfAnEndedMainThreadIsReachable) {
  DWORD ended = 0;
  std::thread([&] {
    ended = ::GetCurrentThreadId();
    EXPECT_EQ(Library.startup(), VANTOR_OK);
  }).join();
  Worker later = CreateUnderId(ended);
  if (later.id == 0) GTEST_SKIP() << "no worker had the id within " << kReuseCycles;
  EXPECT_EQ(Library.change(later.id, NoteCall, 0, 0), VANTOR_OK);
  EXPECT_TRUE(Signalled(CallRan));
  EXPECT_EQ(Library.destroy(later.id), VANTOR_OK);
  EXPECT_EQ(Library.shutdown(), VANTOR_OK);
  UnloadAndRunOn();
}

// A thread without a context binds an instance and ends: the binding never
// reaches a later worker under its id.
TEST_F(HostPattern, ABindingOfAnEndedThreadNeverReachesALaterWorkerUnderItsId) {
  DWORD ended = 0;
  std::thread([&] {
    ended = ::GetCurrentThreadId();
    EXPECT_EQ(Library.bind(kInstance, 0), VANTOR_OK);
  }).join();
  Worker later = CreateUnderId(ended);
  if (later.id == 0) GTEST_SKIP() << "no worker had the id within " << kReuseCycles;
  EXPECT_EQ(Library.changeByInstance(kInstance, NoteCall, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(Library.bind(kInstance, later.id), VANTOR_OK) << "the binding went with its thread";
  EXPECT_EQ(Library.destroy(later.id), VANTOR_OK);
  vantor::support::PumpMessagesFor(kRunOnMs, kSliceMs);
  EXPECT_EQ(CallsRun, 0) << "the call by instance ran on an unrelated worker";
  UnloadAndRunOn();
}

}  // namespace

// Run by the loader for every thread of this program as it starts and ends.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK HoldThreadExitCallback =
    HoldThreadExit;
