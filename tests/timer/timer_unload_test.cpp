// Unloading the library while timers are still pending: nothing calls back, nothing hangs, and a library
// loaded again starts with no pending timer. The library is loaded by name, so that it really unloads.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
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

std::atomic<int> Calls{0};
std::atomic<uint32_t> LastValue{0};

void VANTOR_API CountCall(uint32_t /*timerId*/, uint32_t userValue) {
  LastValue = userValue;
  ++Calls;
}

struct Library {
  HMODULE module = nullptr;
  StartProc start = nullptr;
  StopProc stop = nullptr;
};

Library Load() {
  Library library;
  library.module = ::LoadLibraryA(kLibraryName);
  if (library.module == nullptr) return library;
  library.start = reinterpret_cast<StartProc>(::GetProcAddress(library.module, "VantorTimerStart"));
  library.stop = reinterpret_cast<StopProc>(::GetProcAddress(library.module, "VantorTimerStop"));
  return library;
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

// A thread that starts timers and then waits, never dispatching, until it is let go.
class IdleStarter {
 public:
  IdleStarter(const Library& library, uint32_t interval, int timers) {
    thread_ = std::thread([this, library, interval, timers] {
      for (int i = 0; i < timers; ++i) {
        uint32_t id = 0;
        ok_ = ok_ && library.start(&id, interval, CountCall, static_cast<uint32_t>(i)) == VANTOR_OK;
        ids_[i] = id;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      started_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  ~IdleStarter() { End(); }

  // The thread ends without dispatching; its system timers end with it.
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
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
  bool ok_ = true;
  uint32_t ids_[kMaxTimers] = {};
};

TEST(TimerUnload, PendingTimersAreDroppedWithoutCallingBack) {
  Library library = Load();
  ASSERT_NE(library.module, nullptr) << "error " << ::GetLastError();
  ASSERT_NE(library.start, nullptr);
  ASSERT_NE(library.stop, nullptr);

  // A live thread's pending timer, and one of its timers stopped from here while it never dispatched.
  IdleStarter idle(library, kShortMs, 2);
  ASSERT_TRUE(idle.Started());
  ASSERT_EQ(library.stop(idle.Id(1)), VANTOR_OK);
  const uint32_t pendingId = idle.Id(0);
  // An entry whose thread ended with its timer pending; started second, so that no new id replaces it.
  {
    IdleStarter ended(library, kLongMs, 1);
    ASSERT_TRUE(ended.Started());
  }
  ::Sleep(kQuietMs);

  ASSERT_TRUE(::FreeLibrary(library.module));
  EXPECT_EQ(::GetModuleHandleA(kLibraryName), nullptr) << "the library did not unload";
  idle.End();  // a thread that dispatched now would call into the unloaded library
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

}  // namespace
