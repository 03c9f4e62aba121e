// Unloading the library while timers are still pending or stopped from another thread: every system timer
// of the library keeps it mapped, so that an expiry dispatched after the host's FreeLibrary finds its code,
// and the library goes once the last of them is killed or its thread ends. The library is loaded by name,
// so that it really unloads.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "exports/vantor.h"

namespace {

constexpr char kLibraryName[] = "Vantor.dll";
constexpr uint32_t kShortMs = 10;
constexpr uint32_t kLongMs = 60 * 60 * 1000;
// Long enough for a short timer to have expired several times over.
constexpr DWORD kQuietMs = 200;
constexpr DWORD kFireTimeoutMs = 2000;

using StartProc = VantorResult(VANTOR_API*)(uint32_t*, uint32_t, VantorTimerCallback, uint32_t);
using StopProc = VantorResult(VANTOR_API*)(uint32_t);
using LifecycleProc = VantorResult(VANTOR_API*)(void);

std::atomic<int> Calls{0};
std::atomic<uint32_t> LastValue{0};

void VANTOR_API CountCall(uint32_t /*timerId*/, uintptr_t userValue) {
  LastValue = userValue;
  ++Calls;
}

struct Library {
  HMODULE module = nullptr;
  StartProc start = nullptr;
  StopProc stop = nullptr;
  LifecycleProc startup = nullptr;
  LifecycleProc shutdown = nullptr;
};

// Timer messages with a procedure dispatched while the library is unmapped: the test starts no timers of
// its own, so each is a timer of the library calling into unmapped code. The dispatcher swallows the fault
// of such a call, so it is counted here instead.
std::atomic<int> StrayExpiries{0};

void Dispatch(const MSG& message) {
  if (message.message == WM_TIMER && message.lParam != 0 && ::GetModuleHandleA(kLibraryName) == nullptr) {
    ++StrayExpiries;
  }
  ::DispatchMessageA(&message);
}

Library Load() {
  Library library;
  library.module = ::LoadLibraryA(kLibraryName);
  if (library.module == nullptr) return library;
  library.start = reinterpret_cast<StartProc>(::GetProcAddress(library.module, "VantorTimerStart"));
  library.stop = reinterpret_cast<StopProc>(::GetProcAddress(library.module, "VantorTimerStop"));
  library.startup = reinterpret_cast<LifecycleProc>(::GetProcAddress(library.module, "VantorStartup"));
  library.shutdown = reinterpret_cast<LifecycleProc>(::GetProcAddress(library.module, "VantorShutdown"));
  return library;
}

// The library is unmapped once the last reference goes; some go from a short thread of their own.
bool WaitUntilUnloaded() {
  const DWORD start = ::GetTickCount();
  while (::GetModuleHandleA(kLibraryName) != nullptr) {
    if (::GetTickCount() - start > kFireTimeoutMs) return false;
    ::Sleep(1);
  }
  return true;
}

// Dispatches this thread's messages for `ms` milliseconds or until `count` callbacks have been made.
void Pump(DWORD ms, int count) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
    const DWORD elapsed = ::GetTickCount() - start;
    if (Calls >= count || elapsed >= ms) return;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
  }
}

// A thread that starts timers and then waits without dispatching until it is let go, or until it is told
// to run a message loop, which it then does until it is let go.
class TimerThread {
 public:
  TimerThread(const Library& library, uint32_t interval, int timers) {
    thread_ = std::thread([this, library, interval, timers] {
      for (int i = 0; i < timers; ++i) {
        uint32_t id = 0;
        ok_ = ok_ && library.start(&id, interval, CountCall, static_cast<uint32_t>(i)) == VANTOR_OK;
        ids_[i] = id;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      started_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_ || dispatching_; });
      while (!released_) {
        lock.unlock();
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kSliceMs, QS_ALLINPUT);
        lock.lock();
      }
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  ~TimerThread() { End(); }

  void StartDispatching() {
    std::lock_guard<std::mutex> lock(mutex_);
    dispatching_ = true;
    changed_.notify_all();
  }

  // The thread ends; its system timers end with it.
  void End() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  bool Started() const { return ok_; }
  uint32_t Id(int i) const { return ids_[i]; }

 private:
  static constexpr int kMaxTimers = 2;
  static constexpr DWORD kSliceMs = 5;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
  bool dispatching_ = false;
  bool ok_ = true;
  uint32_t ids_[kMaxTimers] = {};
};

TEST(TimerUnload, PendingTimersAreDroppedWithoutCallingBack) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  ASSERT_NE(library.start, nullptr);
  ASSERT_NE(library.stop, nullptr);

  // A live thread's pending timer, and one of its timers stopped from here while it never dispatched.
  TimerThread idle(library, kShortMs, 2);
  ASSERT_TRUE(idle.Started());
  ASSERT_EQ(library.stop(idle.Id(1)), VANTOR_OK);
  const uint32_t pendingId = idle.Id(0);
  // An entry whose thread ended with its timer pending; started second, so that no new id replaces it.
  {
    TimerThread ended(library, kLongMs, 1);
    ASSERT_TRUE(ended.Started());
  }
  ::Sleep(kQuietMs);

  ASSERT_TRUE(::FreeLibrary(library.module));
  EXPECT_NE(::GetModuleHandleA(kLibraryName), nullptr) << "a live thread's system timers keep it mapped";
  idle.End();  // its system timers end with it, and the references they held go
  EXPECT_TRUE(WaitUntilUnloaded()) << "the library did not unload";
  EXPECT_EQ(Calls, 0);

  library = Load();
  ASSERT_NE(library.module, nullptr);
  EXPECT_EQ(library.stop(pendingId), VANTOR_ERROR) << "a timer of the unloaded library is still pending";
  constexpr uint32_t kValue = 0x77;
  uint32_t id = 0;
  ASSERT_EQ(library.start(&id, kShortMs, CountCall, kValue), VANTOR_OK);
  Pump(kFireTimeoutMs, 1);
  Pump(kQuietMs, 2);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(LastValue, kValue);
  EXPECT_TRUE(::FreeLibrary(library.module));
}

// The owner thread of a timer stopped from elsewhere dispatches its next expiry after the host's unload:
// that expiry must find the code, kill the system timer and let the library go.
TEST(TimerUnload, AnExpiryAfterACrossThreadStopAndTheUnloadCallsNoUnmappedCode) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  TimerThread owner(library, kShortMs, 1);
  ASSERT_TRUE(owner.Started());
  ASSERT_EQ(library.stop(owner.Id(0)), VANTOR_OK);
  ASSERT_TRUE(::FreeLibrary(library.module));
  ::Sleep(kQuietMs);  // the system timer has expired meanwhile
  owner.StartDispatching();
  EXPECT_TRUE(WaitUntilUnloaded()) << "the expiry did not give the library back";
  ::Sleep(kQuietMs);  // the owner dispatches on: a live system timer of ours would call unmapped code now
  owner.End();
  EXPECT_EQ(StrayExpiries, 0) << "timer messages went to the unmapped library";
  EXPECT_EQ(Calls, 0);
}

// A timer still pending at the host's unload fires as it would have, and the library goes after it.
TEST(TimerUnload, ATimerPendingAtTheUnloadFiresAndThenLetsTheLibraryGo) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  constexpr uint32_t kPendingMs = 100;
  TimerThread owner(library, kPendingMs, 1);
  ASSERT_TRUE(owner.Started());
  ASSERT_TRUE(::FreeLibrary(library.module));
  EXPECT_NE(::GetModuleHandleA(kLibraryName), nullptr) << "the pending timer keeps it mapped";
  owner.StartDispatching();
  EXPECT_TRUE(WaitUntilUnloaded());
  ::Sleep(kQuietMs);
  owner.End();
  EXPECT_EQ(StrayExpiries, 0) << "timer messages went to the unmapped library";
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(LastValue, 0u);
}

// The started library and its timers hold the module together: whichever of the last shut-down and the
// timer's expiry comes last lets it go, the expiry by its closing jump to FreeLibrary.
struct HandoffCase {
  const char* name;
  bool firesBeforeShutdown;
};

void PrintTo(const HandoffCase& handoffCase, std::ostream* out) { *out << handoffCase.name; }

class TimerUnloadHandoff : public ::testing::TestWithParam<HandoffCase> {};

TEST_P(TimerUnloadHandoff, TheLastOfShutdownAndExpiryLetsTheLibraryGo) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  ASSERT_NE(library.startup, nullptr);
  ASSERT_NE(library.shutdown, nullptr);
  ASSERT_EQ(library.startup(), VANTOR_OK);
  constexpr uint32_t kPendingMs = 100;
  TimerThread owner(library, kPendingMs, 1);
  ASSERT_TRUE(owner.Started());
  if (GetParam().firesBeforeShutdown) {
    owner.StartDispatching();
    const DWORD start = ::GetTickCount();
    while (Calls == 0 && ::GetTickCount() - start < kFireTimeoutMs) ::Sleep(1);
    ASSERT_EQ(Calls, 1);
  }
  ASSERT_EQ(library.shutdown(), VANTOR_OK);
  ASSERT_TRUE(::FreeLibrary(library.module));
  if (!GetParam().firesBeforeShutdown) {
    EXPECT_NE(::GetModuleHandleA(kLibraryName), nullptr) << "the pending timer keeps it mapped";
    owner.StartDispatching();
  }
  EXPECT_TRUE(WaitUntilUnloaded()) << "the library did not unload";
  ::Sleep(kQuietMs);
  owner.End();
  EXPECT_EQ(StrayExpiries, 0) << "timer messages went to the unmapped library";
  EXPECT_EQ(Calls, 1);
}

INSTANTIATE_TEST_SUITE_P(, TimerUnloadHandoff,
                         ::testing::Values(HandoffCase{"ShutdownFirst", false},
                                           HandoffCase{"ExpiryFirst", true}),
                         [](const ::testing::TestParamInfo<HandoffCase>& caseInfo) {
                           return caseInfo.param.name;
                         });

// A callback that faults: the dispatcher swallows the fault, and the timer's
// record and hold must still go.
void VANTOR_API FaultingCall(uint32_t /*timerId*/, uintptr_t /*userValue*/) {
  ++Calls;
  *static_cast<volatile int*>(nullptr) = 1;
}

TEST(TimerUnload, ATimerWhoseCallbackFaultedLetsTheLibraryGo) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  uint32_t id = 0;
  ASSERT_EQ(library.start(&id, kShortMs, FaultingCall, 0), VANTOR_OK);
  Pump(kFireTimeoutMs, 1);
  ASSERT_EQ(Calls, 1);
  ASSERT_TRUE(::FreeLibrary(library.module));
  EXPECT_TRUE(WaitUntilUnloaded()) << "the faulted timer kept its hold";
  Pump(kQuietMs, 2);
  EXPECT_EQ(Calls, 1);
}

// A long timer of the main context stopped from another thread: the main
// thread's next dispatch kills the system timer, and the library may go then,
// not at the expiry an hour later.
class TimerUnloadCrossThreadStop : public ::testing::TestWithParam<bool> {};  // the owner dispatches first

TEST_P(TimerUnloadCrossThreadStop, LetsTheLibraryGoAtTheOwnersNextDispatchOrShutdown) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  ASSERT_EQ(library.startup(), VANTOR_OK);
  uint32_t id = 0;
  ASSERT_EQ(library.start(&id, kLongMs, CountCall, 0), VANTOR_OK);
  std::thread([&] { EXPECT_EQ(library.stop(id), VANTOR_OK); }).join();
  if (GetParam()) Pump(kQuietMs, 1);
  ASSERT_EQ(library.shutdown(), VANTOR_OK);
  ASSERT_TRUE(::FreeLibrary(library.module));
  Pump(kQuietMs, 1);
  EXPECT_TRUE(WaitUntilUnloaded()) << "the stopped timer kept its hold";
  EXPECT_EQ(Calls, 0);
}

INSTANTIATE_TEST_SUITE_P(, TimerUnloadCrossThreadStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& caseInfo) {
                           return caseInfo.param ? "DispatchFirst" : "ShutdownFirst";
                         });

}  // namespace
