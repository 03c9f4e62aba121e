// The layer's start-up, workers and marshalled calls against the real DLL:
// where each callable runs, and that every closure is destroyed exactly once
// whether its call ran, failed or was discarded.
#include <windows.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.hpp"
#include "tests/hpp/layer_test_support.h"
#include "tests/stress/heap_usage.h"

namespace {

using namespace layer_test;

constexpr uint32_t kUnknownThreadId = 0xFFFFFFF0u;
constexpr uint32_t kInstance = 0x1900u;
constexpr UINT kRecord = WM_USER + 1;
constexpr UINT kAnswer = WM_USER + 2;
constexpr LRESULT kAnswerValue = 42;
constexpr std::chrono::seconds kAnswerTimeout{2};

// A handler with captures that records the thread of each kRecord.
struct HandlerLog {
  // Both fields are atomic because the worker thread writes them while the test thread polls them.
  std::atomic<int> records{0};
  std::atomic<uint32_t> lastThread{0};
};

// The handler keeps a reference to the log, so the log must be declared before the worker and
// outlive it.
vantor::Worker RecordingWorker(HandlerLog& log) {
  return vantor::Worker([&log](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == kRecord) {
      // Stored before the count goes up, so a test that sees the new count also sees the thread
      // that belongs to it.
      log.lastThread = ThisThread();
      ++log.records;
      return 1;
    }
    return message == kAnswer ? kAnswerValue : 0;
  });
}

void VANTOR_API Nothing(uintptr_t, uintptr_t) {}

vantor::Worker IdleWorker() {
  return vantor::Worker([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
}

// The library sits in an optional so that a test can shut it down midway with library_.reset().
// Workers local to a test body go before this member does, unless the test resets it first.
class Layer : public ::testing::Test {
 protected:
  std::optional<vantor::Library> library_{std::in_place};
};

// ---- Error ------------------------------------------------------------------

TEST(LayerError, EveryResultCodeIsNamedByItsCategory) {
  struct Case {
    VantorResult result;
    const char* name;
  };
  // VANTOR_ERROR is a prefix of the three names after it, so its entry carries the colon; without
  // it strstr would accept any of those texts too. The last entry is a code without a name and
  // must give a text containing "unknown".
  const Case cases[] = {
      {VANTOR_OK, "VANTOR_OK"},
      {VANTOR_ERROR, "VANTOR_ERROR:"},
      {VANTOR_ERROR_SYSTEM, "VANTOR_ERROR_SYSTEM"},
      {VANTOR_ERROR_PARAM, "VANTOR_ERROR_PARAM"},
      {VANTOR_ERROR_TIMEOUT, "VANTOR_ERROR_TIMEOUT"},
      {0x12345u, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::strstr(vantor::result_text(c.result), c.name), nullptr) << vantor::result_text(c.result);
    const vantor::Error error(c.result, "Where");
    // Read through the base class, as a handler that catches std::system_error would see it.
    const std::system_error& asSystemError = error;
    EXPECT_EQ(error.result(), c.result);
    EXPECT_EQ(asSystemError.code().category(), vantor::result_category());
    // std::error_code stores an int, so the value is cast back to compare it as a VantorResult.
    EXPECT_EQ(static_cast<VantorResult>(asSystemError.code().value()), c.result);
    EXPECT_EQ(asSystemError.code().message(), vantor::result_text(c.result));
    EXPECT_NE(std::strstr(error.what(), "Where"), nullptr);
    EXPECT_NE(std::strstr(error.what(), c.name), nullptr) << error.what();
  }
  EXPECT_STREQ(vantor::result_category().name(), "vantor");
}

TEST(LayerError, ErrcIsAnErrorCodeEnumThatMatchesTheResultCodes) {
  struct Case {
    vantor::errc code;
    VantorResult result;
  };
  const Case cases[] = {
      {vantor::errc::error, VANTOR_ERROR},
      {vantor::errc::system, VANTOR_ERROR_SYSTEM},
      {vantor::errc::param, VANTOR_ERROR_PARAM},
      {vantor::errc::timeout, VANTOR_ERROR_TIMEOUT},
  };
  static_assert(std::is_error_code_enum_v<vantor::errc>);
  for (const Case& c : cases) {
    SCOPED_TRACE(vantor::result_text(c.result));
    const std::error_code ec = c.code;
    EXPECT_EQ(ec, c.code);
    EXPECT_EQ(ec, vantor::to_error_code(c.result));
    EXPECT_EQ(ec.category(), vantor::result_category());
    EXPECT_EQ(ec.message(), vantor::result_text(c.result));
    EXPECT_TRUE(static_cast<bool>(ec));
    const vantor::Error error(c.result, "VantorSomething");
    EXPECT_EQ(error.code(), c.code);
  }
  EXPECT_NE(std::error_code(vantor::errc::timeout), vantor::errc::error);
  EXPECT_FALSE(vantor::to_error_code(VANTOR_OK));
}

TEST(LayerError, CarriesTheCallTheLastErrorAndThePathInWhat) {
  const vantor::Error full(VANTOR_ERROR, "VantorLoadPlugIn", ERROR_FILE_NOT_FOUND, "C:\\plug\\in.zxt");
  EXPECT_EQ(full.call(), "VantorLoadPlugIn");
  EXPECT_EQ(full.last_error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(full.path(), "C:\\plug\\in.zxt");
  const std::string what = full.what();
  for (const char* part : {"VantorLoadPlugIn", "system error 2", "C:\\plug\\in.zxt", "VANTOR_ERROR"}) {
    EXPECT_NE(what.find(part), std::string::npos) << part << " not in " << what;
  }
  const vantor::Error bare(VANTOR_ERROR_TIMEOUT, "VantorSendMessageTimeout");
  EXPECT_EQ(bare.last_error(), 0u);
  EXPECT_TRUE(bare.path().empty());
  EXPECT_EQ(std::string(bare.what()).find("system error"), std::string::npos);
}

// ---- Library ----------------------------------------------------------------

TEST(LayerLibrary, OnlyTheLastOfSeveralLibrariesShutsDown) {
  // Two starts are counted here, and the move adds none. When the block ends only the moved-to
  // library gives up its start, which leaves one, so the main context still accepts a call;
  // resetting the first drops the last start and the same call is refused.
  std::optional<vantor::Library> first{std::in_place};
  {
    vantor::Library second;
    vantor::Library moved = std::move(second);  // the moved-from one shuts nothing down
  }
  EXPECT_EQ(VantorYieldToMain(Nothing, 0, 0), VANTOR_OK);
  first.reset();
  EXPECT_EQ(VantorYieldToMain(Nothing, 0, 0), VANTOR_ERROR);
}

TEST(LayerLibrary, FailedStartThrowsAndGivesItsCountBack) {
  // The class name must be taken before the library starts and freed again before the second start
  // below, which needs it.
  ASSERT_TRUE(context_test::RegisterSquatterClass());
  try {
    vantor::Library library;
    // ADD_FAILURE records the failure without leaving the test, so the clean-up of the class below
    // still runs.
    ADD_FAILURE() << "no main context window can be made, yet the start-up succeeded";
  } catch (const vantor::Error& error) {
    EXPECT_EQ(error.result(), VANTOR_ERROR);
  }
  ASSERT_TRUE(::UnregisterClassA(context_test::kClassName, context_test::VantorModule()));
  // Had the failed start kept its count, this start would only count, with
  // no main context behind it.
  vantor::Library library;
  EXPECT_EQ(VantorYieldToMain(Nothing, 0, 0), VANTOR_OK);
}

// ---- Worker -----------------------------------------------------------------

TEST_F(Layer, WorkerHandlerWithCapturesRunsOnTheWorkerThread) {
  HandlerLog log;
  vantor::Worker worker = RecordingWorker(log);
  ASSERT_NE(worker.thread_id(), 0u);
  EXPECT_EQ(worker.window(), context_test::FindContextWindow(worker.thread_id()));

  const vantor::SendResult recorded = worker.send(kRecord);
  EXPECT_EQ(recorded.code, VANTOR_OK);
  EXPECT_EQ(recorded.result(), std::optional<LRESULT>(1));
  EXPECT_EQ(log.records, 1);
  EXPECT_EQ(log.lastThread, worker.thread_id());

  EXPECT_EQ(worker.post(kRecord), VANTOR_OK);
  EXPECT_TRUE(PumpUntil([&] { return log.records == 2; }));

  const vantor::SendResult answer = worker.send(kAnswer, 0, 0, kAnswerTimeout);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value, kAnswerValue);
  EXPECT_EQ(worker.send(kAnswer).result(), std::optional<LRESULT>(kAnswerValue));
}

TEST_F(Layer, SendToAGoneOrBusyWorkerGivesTheCodeAndNoResult) {
  vantor::Worker gone = IdleWorker();
  const uint32_t goneThread = gone.thread_id();
  { vantor::Worker taker = std::move(gone); }
  ASSERT_EQ(VantorSendMessage(goneThread, WM_NULL, 0, 0), VANTOR_ERROR);
  const vantor::SendResult none = gone.send(kAnswer);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.code, VANTOR_ERROR);
  EXPECT_EQ(none.result(), std::nullopt);

  Signal started;
  Signal release;
  vantor::Worker busy = IdleWorker();
  ASSERT_EQ(busy.call([&] {
    started.Set();
    release.Wait();
  }),
            VANTOR_OK);
  ASSERT_TRUE(started.Wait());
  const vantor::SendResult late = busy.send(kAnswer, 0, 0, std::chrono::milliseconds(50));
  release.Set();
  EXPECT_EQ(late.code, VANTOR_ERROR_TIMEOUT);
  EXPECT_EQ(late.error(), vantor::errc::timeout);
  EXPECT_EQ(late.result(), std::nullopt);
}

TEST_F(Layer, MovedWorkerIsDestroyedOnceByItsLastOwner) {
  HandlerLog log;
  std::optional<vantor::Worker> owner{RecordingWorker(log)};
  // Copied before the move, since the moved-from worker reports 0, and needed again after the last
  // owner is gone.
  const uint32_t threadId = owner->thread_id();
  {
    vantor::Worker moved = std::move(*owner);
    EXPECT_EQ(owner->thread_id(), 0u);
    EXPECT_EQ(owner->window(), nullptr);
    EXPECT_EQ(moved.thread_id(), threadId);
    owner.reset();  // the moved-from one leaves the worker alone
    EXPECT_EQ(VantorSendMessage(threadId, kRecord, 0, 0), VANTOR_OK);
  }
  EXPECT_EQ(log.records, 1);
  // The worker went with its last owner at the end of the block, so the same id that took the
  // message a moment ago is now refused.
  EXPECT_EQ(VantorSendMessage(threadId, kRecord, 0, 0), VANTOR_ERROR);
}

// ---- Calls that run ---------------------------------------------------------

TEST_F(Layer, RunCallDestroysItsClosureOnceOnTheThreadWhereItRan) {
  vantor::Worker worker = IdleWorker();
  // The test holds one reference and the closure another, so a count of 2 means the closure lives
  // and 1 means it is gone.
  auto token = std::make_shared<int>(0);
  auto watch = std::make_shared<Watch>();
  ASSERT_EQ(vantor::call(worker.thread_id(), Watched(token, watch)), VANTOR_OK);
  // Waits for the destruction and not for the run: it comes last, so the run count and both thread
  // ids are final once it is seen.
  ASSERT_TRUE(PumpUntil([&] { return watch->destroyed == 1; }));
  EXPECT_EQ(watch->runs, 1);
  EXPECT_EQ(watch->ranOn, worker.thread_id());
  EXPECT_EQ(watch->destroyedOn, worker.thread_id());
  EXPECT_EQ(token.use_count(), 1);
}

TEST_F(Layer, EachRouteRunsTheCallOnItsContext) {
  vantor::Worker worker = IdleWorker();
  ASSERT_EQ(worker.bind(kInstance), VANTOR_OK);
  // The fixture started the library on this thread, so this is where calls to the main context
  // must run.
  const uint32_t mainThread = ThisThread();
  struct Route {
    const char* name;
    // Watched can only be moved, so each route takes it by value and passes it on with std::move.
    // The emptied objects left behind hold no watch and report nothing.
    std::function<VantorResult(Watched)> queue;
    uint32_t expectedThread;
  };
  const Route routes[] = {
      {"call", [&](Watched w) { return vantor::call(worker.thread_id(), std::move(w)); }, worker.thread_id()},
      {"Worker::call", [&](Watched w) { return worker.call(std::move(w)); }, worker.thread_id()},
      {"call_instance", [&](Watched w) { return vantor::call_instance(kInstance, std::move(w)); },
       worker.thread_id()},
      {"call_main", [&](Watched w) { return vantor::call_main(std::move(w)); }, mainThread},
      {"yield", [&](Watched w) { return vantor::yield(std::move(w)); }, mainThread},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    auto token = std::make_shared<int>(0);
    auto watch = std::make_shared<Watch>();
    // Queued from another thread, except the yield, which is the caller's own.
    VantorResult queued = VANTOR_ERROR;
    // A yield targets the context of the calling thread. The helper thread below has none and
    // would be refused, so this route is queued right here.
    if (route.expectedThread == mainThread && std::strcmp(route.name, "yield") == 0) {
      queued = route.queue(Watched(token, watch));
    } else {
      // Joined at once, because the lambda writes to locals of this loop and the result is read on
      // the next line.
      std::thread([&] { queued = route.queue(Watched(token, watch)); }).join();
    }
    ASSERT_EQ(queued, VANTOR_OK);
    // Pumping is what runs the two main-thread routes, since their calls wait in this thread's own
    // message queue. For the worker routes it merely passes the time.
    ASSERT_TRUE(PumpUntil([&] { return watch->destroyed == 1; }));
    EXPECT_EQ(watch->runs, 1);
    EXPECT_EQ(watch->ranOn, route.expectedThread);
    EXPECT_EQ(watch->destroyedOn, route.expectedThread);
    EXPECT_EQ(token.use_count(), 1);
  }
}

TEST_F(Layer, RefusedCallDestroysItsClosureBeforeReturning) {
  struct Case {
    const char* name;
    std::function<VantorResult(Watched)> queue;
  };
  // Three targets without a context: an unknown thread id, thread 0 and an instance that was never
  // bound.
  const Case cases[] = {
      {"call to no context", [](Watched w) { return vantor::call(kUnknownThreadId, std::move(w)); }},
      {"call to thread 0", [](Watched w) { return vantor::call(0, std::move(w)); }},
      {"call_instance unbound", [](Watched w) { return vantor::call_instance(kInstance + 1, std::move(w)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto token = std::make_shared<int>(0);
    auto watch = std::make_shared<Watch>();
    EXPECT_EQ(c.queue(Watched(token, watch)), VANTOR_ERROR);
    EXPECT_EQ(token.use_count(), 1);
    // There is no pumping before these checks: the closure must already be gone when the refused
    // call returns, destroyed on the calling thread and never run.
    EXPECT_EQ(watch->destroyed, 1);
    EXPECT_EQ(watch->destroyedOn, ThisThread());
    EXPECT_EQ(watch->runs, 0);
  }
  // A thread without a context window cannot yield; no library, no main context.
  auto token = std::make_shared<int>(0);
  // One watch serves the two refusals that follow, hence the 2 destructions expected at the end.
  auto watch = std::make_shared<Watch>();
  std::thread([&] { EXPECT_EQ(vantor::yield(Watched(token, watch)), VANTOR_ERROR); }).join();
  library_.reset();
  EXPECT_EQ(vantor::call_main(Watched(token, watch)), VANTOR_ERROR);
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(watch->destroyed, 2);
  EXPECT_EQ(watch->runs, 0);
}

// Hop n runs on threads[n % 2]: hop 0 on the first worker, hop 1 on the second, and so on to hop
// 199 on the second, which sets the signal instead of calling on. That makes 200 hops.
TEST_F(Layer, TwoWorkersExchangeCallsEachOnItsOwnThread) {
  constexpr int kHops = 200;
  struct Rally {
    // Filled in before the first call is queued and only read afterwards, so the workers need no
    // lock for it.
    std::array<uint32_t, 2> threads{};
    std::atomic<int> hops{0};
    std::atomic<int> wrongThread{0};
    Signal done;
  } rally;
  // Each hop checks its thread and hands the ball to the other worker.
  std::function<void(int)> hop = [&](int n) {
    if (ThisThread() != rally.threads[n % 2]) ++rally.wrongThread;
    // Counted before the signal is set, so the test reads the final number as soon as its wait
    // ends.
    ++rally.hops;
    if (n + 1 == kHops) {
      rally.done.Set();
      return;
    }
    // The hop is captured by reference because every call reuses the same function object; n is
    // copied, since the frame that queues the call returns before the next hop needs it.
    EXPECT_EQ(vantor::call(rally.threads[(n + 1) % 2], [&hop, n] { hop(n + 1); }), VANTOR_OK);
  };
  // Declared after the hop, so that both have ended before it goes.
  vantor::Worker first = IdleWorker();
  vantor::Worker second = IdleWorker();
  rally.threads = {first.thread_id(), second.thread_id()};
  ASSERT_EQ(first.call([&hop] { hop(0); }), VANTOR_OK);
  // A plain wait is enough, as neither worker needs the test thread to dispatch anything.
  ASSERT_TRUE(rally.done.Wait());
  EXPECT_EQ(rally.hops, kHops);
  EXPECT_EQ(rally.wrongThread, 0);
}

// ---- Calls that are discarded -----------------------------------------------

// A worker whose loop ends (a WM_QUIT ahead of the calls) with calls still
// queued, queued from the worker itself by each route; then the Worker goes.
TEST_F(Layer, CallDiscardedByTheWorkersDestructionIsDestroyedOnce) {
  struct Route {
    const char* name;
    VantorResult (*queue)(const vantor::Worker&, Watched);
    bool byInstance;
  };
  const Route routes[] = {
      {"call", [](const vantor::Worker& w, Watched c) { return vantor::call(w.thread_id(), std::move(c)); },
       false},
      {"yield", [](const vantor::Worker&, Watched c) { return vantor::yield(std::move(c)); }, false},
      {"call_instance",
       [](const vantor::Worker&, Watched c) { return vantor::call_instance(kInstance + 2, std::move(c)); },
       true},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    auto token = std::make_shared<int>(0);
    auto watch = std::make_shared<Watch>();
    uint32_t workerThread = 0;
    {
      // Declared before the worker, which may wait on them until it ends.
      Signal queued;
      vantor::Worker worker = IdleWorker();
      workerThread = worker.thread_id();
      if (route.byInstance) {
        ASSERT_EQ(worker.bind(kInstance + (&route - routes)), VANTOR_OK);
      }
      ASSERT_EQ(worker.call([&] {
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0);
        EXPECT_EQ(route.queue(worker, Watched(token, watch)), VANTOR_OK);
        // Checked here: once this call returns, the worker ends and discards
        // on its own, racing any check on this side.
        EXPECT_EQ(token.use_count(), 2);
        queued.Set();
      }),
                VANTOR_OK);
      ASSERT_TRUE(queued.Wait());
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(watch->destroyed, 1);
    EXPECT_EQ(watch->destroyedOn, workerThread);  // as the worker ended, before its destroy returned
    EXPECT_EQ(watch->runs, 0);
  }
}

TEST_F(Layer, CallDiscardedByTheLastShutdownIsDestroyedOnce) {
  auto token = std::make_shared<int>(0);
  auto watch = std::make_shared<Watch>();
  // This thread is the main context, so three calls by three routes wait in one place. Nothing
  // pumps before the shut-down, so none of them can run.
  ASSERT_EQ(vantor::call_main(Watched(token, watch)), VANTOR_OK);
  ASSERT_EQ(vantor::call(ThisThread(), Watched(token, watch)), VANTOR_OK);
  ASSERT_EQ(vantor::bind_instance(kInstance), VANTOR_OK);
  ASSERT_EQ(vantor::call_instance(kInstance, Watched(token, watch)), VANTOR_OK);
  {
    vantor::Library another;  // not the last: nothing is discarded
  }
  // The test's own reference and one for each of the three queued closures.
  EXPECT_EQ(token.use_count(), 4);
  library_.reset();
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(watch->destroyed, 3);
  EXPECT_EQ(watch->runs, 0);
  // Dispatches whatever messages the shut-down may have left in this thread's queue; none of them
  // may run a closure that is already destroyed.
  PumpPending();
  EXPECT_EQ(watch->runs, 0);
}

// An instance bound through the C interface, and a shut-down made by C code:
// the library itself has the closures destroyed.
TEST_F(Layer, CallsEndedThroughTheCInterfaceAreDestroyedToo) {
  auto token = std::make_shared<int>(0);
  auto watch = std::make_shared<Watch>();
  {
    vantor::Worker worker = IdleWorker();
    ASSERT_EQ(VantorBindInstanceToContext(kInstance, worker.thread_id()), VANTOR_OK);
    Signal queued;
    ASSERT_EQ(worker.call([&] {
      ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0);
      EXPECT_EQ(vantor::call_instance(kInstance, Watched(token, watch)), VANTOR_OK);
      queued.Set();
    }),
              VANTOR_OK);
    ASSERT_TRUE(queued.Wait());
  }
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(watch->destroyed, 1);

  // A start-up and the last shut-down made by C code.
  library_.reset();
  ASSERT_EQ(VantorStartup(), VANTOR_OK);
  ASSERT_EQ(vantor::call_main(Watched(token, watch)), VANTOR_OK);
  EXPECT_EQ(token.use_count(), 2);
  ASSERT_EQ(VantorShutdown(), VANTOR_OK);
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(watch->destroyed, 2);
  EXPECT_EQ(watch->runs, 0);
}

TEST_F(Layer, ShutdownLeavesCallsToLiveWorkersQueued) {
  vantor::Worker worker = IdleWorker();
  auto token = std::make_shared<int>(0);
  auto watch = std::make_shared<Watch>();
  Signal release;
  // The worker is held busy, so the second call is still queued at shut-down.
  ASSERT_EQ(worker.call([&] { release.Wait(); }), VANTOR_OK);
  ASSERT_EQ(worker.call(Watched(token, watch)), VANTOR_OK);
  // The worker outlives the last library here, and its queue must survive that shut-down.
  library_.reset();
  // Still held by the queued closure: the shut-down neither ran it nor destroyed it.
  EXPECT_EQ(token.use_count(), 2);
  release.Set();
  ASSERT_TRUE(PumpUntil([&] { return watch->destroyed == 1; }));
  EXPECT_EQ(watch->runs, 1);
  EXPECT_EQ(watch->ranOn, worker.thread_id());
}

// ---- A plug-in's calls ------------------------------------------------------

struct PlugInCounters {
  volatile LONG runs;
  volatile LONG ends;
};
using QueueFunction = VantorResult(uint32_t threadId, PlugInCounters* counters);
constexpr char kQueuingPlugIn[] = "hpp_queuing_plugin.dll";
const char* const kQueueNames[] = {"QueueThroughLayer", "QueueThroughC"};

std::string QueuingPlugInPath() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path);
  folder.erase(folder.find_last_of('\\') + 1);
  return folder + "plugin_fixtures\\" + kQueuingPlugIn;
}

// The plug-in's closures, queued to the host's worker by the layer and by
// the C interface: one runs, one is discarded by the worker's end, and each
// ends once, in the plug-in's own code.
TEST_F(Layer, APlugInsCallsToAHostsWorkerEndOnceWhicheverWayTheyEnd) {
  vantor::PlugIn plugIn(QueuingPlugInPath(), {kQueueNames[0], kQueueNames[1]});
  for (const char* name : kQueueNames) {
    SCOPED_TRACE(name);
    auto* queue = plugIn.get<QueueFunction>(name);
    ASSERT_NE(queue, nullptr);
    PlugInCounters ran{};
    PlugInCounters discarded{};
    {
      vantor::Worker worker = IdleWorker();
      ASSERT_EQ(queue(worker.thread_id(), &ran), VANTOR_OK);
      Signal queued;
      ASSERT_EQ(worker.call([&] {
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0);
        EXPECT_EQ(queue(worker.thread_id(), &discarded), VANTOR_OK);
        queued.Set();
      }),
                VANTOR_OK);
      ASSERT_TRUE(queued.Wait());
    }
    EXPECT_EQ(ran.runs, 1);
    EXPECT_EQ(ran.ends, 1);
    EXPECT_EQ(discarded.runs, 0);
    EXPECT_EQ(discarded.ends, 1);
  }
}

// The last shut-down frees the plug-ins the library holds: the plug-in's
// calls still queued to the main context are discarded first, while its code
// is still there.
TEST(LayerPlugInCalls, ThePlugInsMainContextCallsEndBeforeTheLastShutdownFreesIt) {
  PlugInCounters counters[2] = {};
  {
    vantor::Library library;
    PlugInFindData search{};
    const std::string path = QueuingPlugInPath();
    ASSERT_LT(path.size(), sizeof search.filePath);
    path.copy(search.filePath, path.size());
    FARPROC procs[2] = {};
    ASSERT_EQ(VantorLoadPlugIn(&search, 2, kQueueNames, procs), VANTOR_OK);
    ASSERT_NE(search.handle, 0u);
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(procs[i], nullptr);
      auto* queue = reinterpret_cast<QueueFunction*>(reinterpret_cast<void (*)()>(procs[i]));
      ASSERT_EQ(queue(0, &counters[i]), VANTOR_OK);
    }
    EXPECT_EQ(counters[0].ends + counters[1].ends, 0);
  }
  EXPECT_EQ(::GetModuleHandleA(kQueuingPlugIn), nullptr) << "the last shut-down did not free the plug-in";
  for (const PlugInCounters& c : counters) {
    EXPECT_EQ(c.runs, 0);
    EXPECT_EQ(c.ends, 1);
  }
}

// ---- Heap -------------------------------------------------------------------

// A closure with a payload big enough that one lost per round shows.
struct Heavy {
  // Counts the Heavy objects in existence, moved-from ones included, so it returns to 0 only when
  // each construction has been matched by a destruction.
  static std::atomic<int> live;
  std::array<char, 256> payload{};
  std::atomic<int>* runs;
  explicit Heavy(std::atomic<int>* counter) : runs(counter) { ++live; }
  // The new object counts itself, and the source takes its own count away when it is destroyed, so
  // a move keeps the balance.
  Heavy(Heavy&& other) noexcept : payload(other.payload), runs(other.runs) { ++live; }
  Heavy(const Heavy&) = delete;
  ~Heavy() { --live; }
  void operator()() const { ++*runs; }
};
std::atomic<int> Heavy::live{0};

void VANTOR_API RunHeavy(void* closure) {
  std::unique_ptr<Heavy> heavy(static_cast<Heavy*>(closure));
  (*heavy)();
}
void VANTOR_API DiscardHeavy(void* closure) { delete static_cast<Heavy*>(closure); }
// Never code (no page is mapped this low): the library discards such a call in its turn.
const VantorCallRun kNoCode = reinterpret_cast<VantorCallRun>(static_cast<uintptr_t>(0x10));

// A worker whose handler lets WM_CLOSE destroy its window.
vantor::Worker ClosableWorker() {
  return vantor::Worker([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
}

// Each round, 125 calls through every way a call ends: runs on a worker and
// on the main thread (through the layer and the C interface), discards by a
// worker's end behind a WM_QUIT, by a worker's window closed under its calls,
// by the last shut-down (the layer's Library and a plain VantorShutdown by
// turns), by a run that is no code, and calls refused at once.
class LayerHeap : public ::testing::Test {};

TEST_F(LayerHeap, TenThousandCallsThroughEveryPathLeaveTheHeapAsItWas) {
  constexpr int kRounds = 80;
  constexpr int kWorkerRuns = 25;
  constexpr int kCWorkerRuns = 10;
  constexpr int kMainRuns = 15;
  constexpr int kStrandingCalls = 2;  // the calls that strand the ones behind them
  constexpr int kQuitDiscards = 15;
  constexpr int kClosedDiscards = 15;
  constexpr int kShutdownDiscards = 15;
  constexpr int kNoCodeDiscards = 10;
  constexpr int kRefused = 18;
  constexpr int kRuns = kWorkerRuns + kCWorkerRuns + kMainRuns;
  constexpr size_t kAllowedGrowth = 2048;  // far below one lost closure a round
  static_assert(kRounds * (kRuns + kStrandingCalls + kQuitDiscards + kClosedDiscards + kShutdownDiscards +
                           kNoCodeDiscards + kRefused) ==
                10000);

  std::atomic<int> runs{0};
  auto queueC = [&](uint32_t thread, VantorCallRun run) {
    auto heavy = std::make_unique<Heavy>(&runs);
    if (VantorChangeContextEx(thread, run, DiscardHeavy, heavy.get()) == VANTOR_OK) heavy.release();
  };
  auto round = [&](bool plainShutdown) {
    std::optional<vantor::Library> library;
    if (plainShutdown) {
      ASSERT_EQ(VantorStartup(), VANTOR_OK);
    } else {
      library.emplace();
    }
    {
      vantor::Worker worker = IdleWorker();
      vantor::Worker closable = ClosableWorker();
      for (int i = 0; i < kWorkerRuns; ++i) ASSERT_EQ(worker.call(Heavy(&runs)), VANTOR_OK);
      for (int i = 0; i < kCWorkerRuns; ++i) queueC(worker.thread_id(), RunHeavy);
      for (int i = 0; i < kMainRuns; ++i) ASSERT_EQ(vantor::call_main(Heavy(&runs)), VANTOR_OK);
      for (int i = 0; i < kNoCodeDiscards; ++i) queueC(worker.thread_id(), kNoCode);
      for (int i = 0; i < kRefused; ++i)
        EXPECT_EQ(vantor::call(kUnknownThreadId, Heavy(&runs)), VANTOR_ERROR);
      Signal quitQueued;
      ASSERT_EQ(worker.call([&] {
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 0, 0);
        for (int i = 0; i < kQuitDiscards; ++i) EXPECT_EQ(vantor::yield(Heavy(&runs)), VANTOR_OK);
        quitQueued.Set();
      }),
                VANTOR_OK);
      Signal closed;
      HWND closableWindow = closable.window();
      ASSERT_EQ(closable.call([&] {
        for (int i = 0; i < kClosedDiscards; ++i) EXPECT_EQ(vantor::yield(Heavy(&runs)), VANTOR_OK);
        ::SendMessageA(closableWindow, WM_CLOSE, 0, 0);
        closed.Set();
      }),
                VANTOR_OK);
      ASSERT_TRUE(PumpUntil([&] { return quitQueued.IsSet() && closed.IsSet() && runs == kRuns; }));
    }
    for (int i = 0; i < kShutdownDiscards; ++i) ASSERT_EQ(vantor::call_main(Heavy(&runs)), VANTOR_OK);
    if (plainShutdown) {
      ASSERT_EQ(VantorShutdown(), VANTOR_OK);
    }
  };

  // Only the calls meant to run ran, and every closure is gone.
  int rounds = 0;
  auto checkedRound = [&] {
    runs = 0;
    round(++rounds % 2 == 0);
    ASSERT_EQ(runs, kRuns);
    ASSERT_EQ(Heavy::live, 0);
  };
  checkedRound();
  checkedRound();  // one of each kind of shut-down before the heap is measured
  if (HasFatalFailure()) return;
  const size_t before = stress_test::HeapBytesInUse();
  for (int i = 2; i < kRounds && !HasFatalFailure(); ++i) checkedRound();
  const size_t after = stress_test::HeapBytesInUse();
  RecordProperty("heapBytesBefore", std::to_string(before));
  RecordProperty("heapBytesAfter", std::to_string(after));
  EXPECT_LE(after, before + kAllowedGrowth) << "before " << before << " bytes, after " << after;
}

}  // namespace
