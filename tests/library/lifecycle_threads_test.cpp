// Start-up and shut-down from many threads, from DLL entry points (under the
// loader's lock) and at process exit. A deadlock would hang the program, so
// each such case runs under a watchdog that ends the process with a failure.
#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/scoped_handle.h"
#include "tests/context/context_test_support.h"
#include "tests/library/fixtures/entry_point_client.h"

namespace {

using namespace context_test;

// A deadlock never ends, so the watchdog only has to fire before ctest's 180 s
// time-out. The rounds themselves take seconds, but up to a minute when the
// suite's programs at once saturate the prefix's one wine server.
constexpr DWORD kWatchdogMs = 150000;
constexpr DWORD kAtOnceMs = 1000;  // far below every wait of the library (5 s handshake, 30 s stop)
constexpr int kDeadlockRounds = 200;
constexpr int kPairsPerThread = 50;
constexpr int kRacingThreads = 8;
constexpr int kRaceRounds = 100;
constexpr int kExitChildren = 80;
constexpr int kExitChildrenAtOnce = 8;
constexpr DWORD kChildEndMs = 10000;

void VANTOR_API NoOp(uintptr_t, uintptr_t) {}

// Runs body on a thread of its own; when it has not finished within the
// time, the program ends at once with a failure, since a deadlocked thread
// would also keep the process from exiting.
void FinishWithin(DWORD ms, const std::function<void()>& body, const char* what) {
  vantor::ScopedHandle done(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread runner([&] {
    body();
    ::SetEvent(done.Get());
  });
  if (::WaitForSingleObject(done.Get(), ms) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "FAILED: %s did not finish within %lu ms (deadlock)\n", what, ms);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  runner.join();
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

void SetClientMode(const char* mode, entry_client::Results* results) {
  char address[32];
  std::snprintf(address, sizeof address, "%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(results)));
  ::SetEnvironmentVariableA(entry_client::kModeVariable, mode);
  ::SetEnvironmentVariableA(entry_client::kResultsVariable, address);
}

// One thread loads and frees a DLL that pairs start-up and shut-down in its
// entry point, while another loops start-up, shut-down and loader work of its
// own: each holds what the other's next step needs unless the library holds
// no lock across a loader call.
TEST(EntryPoint, PairsInAnEntryPointBesideAHostsOwnLoopNeverDeadlock) {
  entry_client::Results results;
  SetClientMode(entry_client::kModeLifecycle, &results);
  const std::string plugInPath = ExeFolder() + "plugin_fixtures\\plugin_fixture_one.dll";
  FinishWithin(
      kWatchdogMs,
      [&] {
        std::atomic<bool> stop{false};
        std::thread loader([&] {
          while (!stop) {
            HMODULE client = ::LoadLibraryA(entry_client::kDllName);
            if (client != nullptr) ::FreeLibrary(client);
          }
        });
        for (int i = 0; i < kDeadlockRounds; ++i) {
          EXPECT_EQ(VantorStartup(), VANTOR_OK);
          HMODULE plugIn = ::LoadLibraryA(plugInPath.c_str());
          if (plugIn != nullptr) ::FreeLibrary(plugIn);
          EXPECT_EQ(VantorShutdown(), VANTOR_OK);
          PumpPending();  // windows handed over by a last shut-down made in the client
        }
        stop = true;
        loader.join();
      },
      "start-up and shut-down beside an entry point's pair");
  EXPECT_GT(results.startups, 0);
  EXPECT_EQ(results.startups, results.shutdowns);
  PumpPending();
  EXPECT_FALSE(ContextClassRegistered()) << "a main context window was left behind";
}

LRESULT VANTOR_API NoHandler(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A worker can neither start nor end while the caller holds the loader's
// lock: create and destroy from an entry point say so at once.
TEST(EntryPoint, WorkerCreateAndDestroyReturnAtOnceWithAClearError) {
  entry_client::Results results;
  SetClientMode(entry_client::kModeWorker, &results);
  uint32_t worker = 0;
  HWND window = nullptr;
  ASSERT_EQ(VantorThreadCreate(&worker, &window, NoHandler), VANTOR_OK);
  vantor::ScopedHandle thread(::OpenThread(SYNCHRONIZE, FALSE, worker));
  results.workerToDestroy = worker;

  FinishWithin(
      kWatchdogMs,
      [&] {
        HMODULE client = ::LoadLibraryA(entry_client::kDllName);
        ASSERT_NE(client, nullptr);
        ::FreeLibrary(client);
      },
      "worker calls from an entry point");
  EXPECT_EQ(results.createResult, VANTOR_ERROR);
  EXPECT_EQ(results.createError, static_cast<DWORD>(ERROR_POSSIBLE_DEADLOCK));
  EXPECT_EQ(results.createdId, 0u);
  EXPECT_LT(results.createMs, kAtOnceMs);
  EXPECT_EQ(results.destroyResult, VANTOR_ERROR_TIMEOUT) << "stopping, not waited for";
  EXPECT_EQ(results.destroyError, static_cast<DWORD>(ERROR_POSSIBLE_DEADLOCK));
  EXPECT_LT(results.destroyMs, kAtOnceMs);
  EXPECT_EQ(::WaitForSingleObject(thread.Get(), kAtOnceMs), WAIT_OBJECT_0) << "the stopped worker ended";
  EXPECT_EQ(VantorSendMessage(worker, WM_NULL, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorThreadDestroy(worker), VANTOR_OK);
}

// The first start-up's thread makes its shut-down first and then stays busy
// without dispatching; the last shut-down, on another thread, hands the
// window over and returns, and a third thread's pairs meanwhile wait for
// neither. The window goes as its thread ends.
TEST(LifecyclePairs, OnSeveralThreadsNeverWaitForOneAnother) {
  vantor::ScopedHandle ownerStarted(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  vantor::ScopedHandle secondStarted(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  vantor::ScopedHandle ownerBusy(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  vantor::ScopedHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::atomic<DWORD> lastShutdownMs{0};
  std::atomic<DWORD> longestPairMs{0};
  FinishWithin(
      kWatchdogMs,
      [&] {
        std::thread owner([&] {
          EXPECT_EQ(VantorStartup(), VANTOR_OK);
          ::SetEvent(ownerStarted.Get());
          ::WaitForSingleObject(secondStarted.Get(), INFINITE);
          EXPECT_EQ(VantorShutdown(), VANTOR_OK);
          ::SetEvent(ownerBusy.Get());
          ::WaitForSingleObject(release.Get(), INFINITE);  // busy: no message is handled
        });
        std::thread second([&] {
          ::WaitForSingleObject(ownerStarted.Get(), INFINITE);
          EXPECT_EQ(VantorStartup(), VANTOR_OK);
          ::SetEvent(secondStarted.Get());
          ::WaitForSingleObject(ownerBusy.Get(), INFINITE);
          const DWORD start = ::GetTickCount();
          EXPECT_EQ(VantorShutdown(), VANTOR_OK);  // the last one
          lastShutdownMs = ::GetTickCount() - start;
        });
        std::thread third([&] {
          ::WaitForSingleObject(ownerBusy.Get(), INFINITE);
          for (int i = 0; i < kPairsPerThread; ++i) {
            const DWORD start = ::GetTickCount();
            EXPECT_EQ(VantorStartup(), VANTOR_OK);
            EXPECT_EQ(VantorShutdown(), VANTOR_OK);
            longestPairMs = std::max<DWORD>(longestPairMs, ::GetTickCount() - start);
          }
        });
        second.join();
        third.join();
        ::SetEvent(release.Get());
        owner.join();
      },
      "pairs on several threads");
  EXPECT_LT(lastShutdownMs.load(), kAtOnceMs) << "the last shut-down waited for the busy owner";
  EXPECT_LT(longestPairMs.load(), kAtOnceMs) << "a pair waited for another thread's shut-down";
  EXPECT_FALSE(ContextClassRegistered()) << "the handed-over window outlived its thread";
  EXPECT_EQ(VantorYieldToMain(NoOp, 0, 0), VANTOR_ERROR);
}

// Start-ups racing the first one: each returns with the main context made.
TEST(LifecyclePairs, AStartupRacingTheFirstReturnsOnceTheMainContextExists) {
  std::atomic<int> failed{0};
  FinishWithin(
      kWatchdogMs,
      [&] {
        for (int round = 0; round < kRaceRounds; ++round) {
          std::atomic<int> ready{0};
          std::atomic<int> yielded{0};
          std::vector<std::thread> threads;
          for (int t = 0; t < kRacingThreads; ++t) {
            threads.emplace_back([&] {
              ++ready;
              while (ready < kRacingThreads) ::Sleep(0);
              EXPECT_EQ(VantorStartup(), VANTOR_OK);
              if (VantorYieldToMain(NoOp, 0, 0) != VANTOR_OK) ++failed;
              ++yielded;
              while (yielded < kRacingThreads) ::Sleep(0);  // the starting thread's window stays meanwhile
              VantorShutdown();
            });
          }
          for (auto& thread : threads) thread.join();
        }
      },
      "racing start-ups");
  EXPECT_EQ(failed, 0) << "of " << kRaceRounds * kRacingThreads << " calls right after an OK start-up";
  EXPECT_FALSE(ContextClassRegistered());
}

// ---- Process exit ------------------------------------------------------------

// Hosts that exit while a thread of theirs creates and destroys workers: each
// must end within seconds, with its own exit code.
TEST(ProcessExit, UnderWorkerLoadEndsWithinSeconds) {
  const std::string child = ExeFolder() + "exit_under_load_child.exe";
  int hung = 0;
  std::vector<DWORD> failures;  // exit codes other than 0
  for (int started = 0; started < kExitChildren; started += kExitChildrenAtOnce) {
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < kExitChildrenAtOnce; ++i) {
      STARTUPINFOA startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process = {};
      std::string command = "\"" + child + "\"";
      ASSERT_TRUE(::CreateProcessA(child.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process))
          << "error " << ::GetLastError();
      ::CloseHandle(process.hThread);
      children.push_back(process);
    }
    const DWORD start = ::GetTickCount();
    for (const PROCESS_INFORMATION& process : children) {
      const DWORD elapsed = ::GetTickCount() - start;
      if (::WaitForSingleObject(process.hProcess, elapsed < kChildEndMs ? kChildEndMs - elapsed : 0) !=
          WAIT_OBJECT_0) {
        ++hung;
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
      } else {
        DWORD code = 1;
        ::GetExitCodeProcess(process.hProcess, &code);
        if (code != 0) failures.push_back(code);
      }
      ::CloseHandle(process.hProcess);
    }
  }
  EXPECT_EQ(hung, 0) << "of " << kExitChildren << " exits";
  EXPECT_TRUE(failures.empty()) << failures.size() << " ended with another code than 0, first "
                                << (failures.empty() ? 0 : failures.front());
}

}  // namespace
