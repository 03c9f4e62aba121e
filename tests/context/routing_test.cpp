// Routing of messages and marshalled calls by thread id, by instance and to
// the main context. The test thread is the main context and pumps its
// messages; workers and plain threads are the other side.
#include <windows.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/context/context_test_support.h"

namespace {

using namespace context_test;

constexpr UINT kRecord = WM_USER + 1;  // the handler notes its thread
constexpr UINT kBusy = WM_USER + 2;    // the handler waits kBusyMs, or until BusyRelease
constexpr UINT kAnswer = WM_USER + 3;  // the handler returns kAnswerValue
constexpr UINT kRelay = WM_USER + 4;   // the handler sends kBounce to thread wParam, naming itself
constexpr UINT kBounce = WM_USER + 5;  // the handler sends kRecord back to thread wParam
// Must stay well above twice kShortTimeoutMs: the busy test sleeps 200 ms and then waits 200 ms,
// so about 400 of the 1500 ms have passed when its time-out is due.
constexpr DWORD kBusyMs = 1500;
constexpr UINT kShortTimeoutMs = 200;
constexpr LRESULT kAnswerValue = 42;
constexpr uint32_t kUnknownThreadId = 0xFFFFFFF0u;

std::atomic<int> Recorded{0};
std::atomic<DWORD> RecordedOn{0};
const vantor::ScopedHandle BusyEntered(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
const vantor::ScopedHandle BusyRelease(::CreateEventA(nullptr, FALSE, FALSE, nullptr));

LRESULT VANTOR_API Handler(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case kRecord:
      RecordedOn = ::GetCurrentThreadId();
      ++Recorded;
      return 1;
    case kBusy:
      ::SetEvent(BusyEntered.Get());
      ::WaitForSingleObject(BusyRelease.Get(), kBusyMs);
      return 1;
    case kAnswer:
      return kAnswerValue;
    case kRelay:
      EXPECT_EQ(VantorSendMessage(static_cast<uint32_t>(wParam), kBounce, ::GetCurrentThreadId(), 0),
                VANTOR_OK);
      return 1;
    case kBounce:
      EXPECT_EQ(VantorSendMessage(static_cast<uint32_t>(wParam), kRecord, 0, 0), VANTOR_OK);
      return 1;
    default:
      return 0;
  }
}

class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
    mainId_ = ::GetCurrentThreadId();
    mainWindow_ = FindContextWindow(mainId_);
    ASSERT_NE(mainWindow_, nullptr);
  }
  void TearDown() override {
    // Zero means no worker. A test that destroys its worker itself must set this back to 0, and a
    // second worker, not being kept here, must be destroyed by its test.
    if (worker_ != 0) VantorThreadDestroy(worker_);
    VantorShutdown();
  }
  void StartWorker() {
    HWND window = nullptr;
    // On failure this returns only to the test, which then continues with worker_ not set up.
    ASSERT_EQ(VantorThreadCreate(&worker_, &window, Handler), VANTOR_OK);
  }

  DWORD mainId_ = 0;
  HWND mainWindow_ = nullptr;
  uint32_t worker_ = 0;
};

TEST_F(Routing, CallsFromOtherThreadsRunOnTheMainThreadWhileItPumps) {
  Task byYield, byId;
  std::thread other([&] {
    EXPECT_EQ(VantorYieldToMain(RunTask, Pass(&byYield), 0), VANTOR_OK);
    EXPECT_EQ(VantorChangeContext(mainId_, RunTask, Pass(&byId), 0), VANTOR_OK);
  });
  // Joining before any pumping works only because both calls are posted: neither waits for the
  // main thread.
  other.join();
  EXPECT_EQ(byYield.runs + byId.runs, 0) << "nothing runs before the main thread pumps";
  // The tasks live on this stack and the queued calls hold their addresses, so both must have run
  // before the test ends.
  ASSERT_TRUE(PumpUntil([&] { return byYield.runs == 1 && byId.runs == 1; }));
  EXPECT_EQ(byYield.ranOn, mainId_);
  EXPECT_EQ(byId.ranOn, mainId_);
}

TEST_F(Routing, MessagesFromOtherThreadsReachTheMainWindowsDefaultProcedure) {
  HICON icon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  std::atomic<bool> sent{false};
  std::thread other([&] {
    EXPECT_EQ(VantorPostMessage(mainId_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), VANTOR_OK);
    // Sent: the main thread handles it while it pumps, and only then.
    EXPECT_EQ(VantorSendMessage(mainId_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("from other")), VANTOR_OK);
    sent = true;
  });
  // Pumping has to come before the join. The other thread is blocked in its send until this thread
  // handles the message, so joining first would leave both waiting for ever.
  ASSERT_TRUE(PumpUntil([&] { return sent.load(); }));
  other.join();
  // Sent messages are delivered ahead of posted ones, so the text can arrive while the earlier
  // icon message is still queued. This handles the remainder before the icon is checked.
  PumpPending();
  char text[32] = {};
  ::GetWindowTextA(mainWindow_, text, sizeof text);
  EXPECT_STREQ(text, "from other");
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(mainWindow_, WM_GETICON, ICON_BIG, 0)), icon);
}

std::vector<uint32_t> Order;
void VANTOR_API AppendToOrder(uintptr_t index, uintptr_t /*unused*/) { Order.push_back(index); }

TEST_F(Routing, CallsPostedFromOneThreadRunInOrder) {
  constexpr uint32_t kCalls = 200;
  Order.clear();
  std::thread other([&] {
    for (uint32_t i = 0; i < kCalls; ++i)
      EXPECT_EQ(VantorChangeContext(mainId_, AppendToOrder, i, 0), VANTOR_OK);
  });
  other.join();
  // An assertion, because the loop below indexes up to 199 and must not run on a shorter list.
  ASSERT_TRUE(PumpUntil([&] { return Order.size() == kCalls; }));
  for (uint32_t i = 0; i < kCalls; ++i) EXPECT_EQ(Order[i], i);
}

TEST_F(Routing, MessagesAndCallsReachAWorkerOnItsOwnThread) {
  StartWorker();
  EXPECT_EQ(VantorSendMessage(worker_, kRecord, 0, 0), VANTOR_OK);
  EXPECT_EQ(Recorded, 1) << "a sent message has been handled when the send returns";
  EXPECT_EQ(RecordedOn, worker_);
  EXPECT_EQ(VantorPostMessage(worker_, kRecord, 0, 0), VANTOR_OK);
  // The empty call serves as a barrier: it is queued after kRecord on the same thread, so when it
  // has run, kRecord has been handled. A posted message gives no other sign that it is done.
  ASSERT_TRUE(RunOnContext(worker_, nullptr));  // behind the posted message
  EXPECT_EQ(Recorded, 2);
  EXPECT_EQ(RecordedOn, worker_);
}

TEST_F(Routing, SendToTheCallersOwnThreadRunsAtOnce) {
  // No pumping is needed, as a send within one thread calls the window procedure directly.
  EXPECT_EQ(VantorSendMessage(mainId_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("own")), VANTOR_OK);
  char text[16] = {};
  ::GetWindowTextA(mainWindow_, text, sizeof text);
  EXPECT_STREQ(text, "own");

  StartWorker();
  std::atomic<int> seenInside{-1};
  // The body runs inside the worker's own message handling. If the send were queued and waited
  // for, the worker would wait for itself.
  ASSERT_TRUE(RunOnContext(worker_, [&] {
    EXPECT_EQ(VantorSendMessage(worker_, kRecord, 0, 0), VANTOR_OK);
    // Read inside the body, right after the send, to show that the handler had finished before the
    // body went on.
    seenInside = Recorded.load();
  }));
  EXPECT_EQ(seenInside, 1);
}

// The first worker's handler sends to the second, whose handler sends back to
// the first while it waits: the registry must not stay locked across a send.
TEST_F(Routing, AHandlerMayRouteToAContextThatRoutesBackWhileItWaits) {
  StartWorker();
  uint32_t second = 0;
  HWND secondWindow = nullptr;
  ASSERT_EQ(VantorThreadCreate(&second, &secondWindow, Handler), VANTOR_OK);
  DWORD_PTR result = 0;
  // Sent with a time-out so that a deadlock between the two workers shows as a failed result after
  // 5000 ms instead of blocking the test thread without end.
  EXPECT_EQ(VantorSendMessageTimeout(worker_, kRelay, second, 0, SMTO_NORMAL, kPumpTimeoutMs, &result),
            VANTOR_OK);
  EXPECT_EQ(Recorded, 1);
  EXPECT_EQ(RecordedOn, worker_) << "the bounce ran on the waiting first worker";
  // The fixture knows only worker_, so the second worker has to be destroyed here.
  EXPECT_EQ(VantorThreadDestroy(second), VANTOR_OK);
}

// Every function that takes a thread id, with a thread id that names no context.
struct ByIdCase {
  const char* name;
  // A plain function pointer; the lambdas in the table convert to it because they capture nothing.
  VantorResult (*call)(uint32_t threadId);
};
void VANTOR_API NoOp(uintptr_t, uintptr_t) {}
const ByIdCase kByIdCases[] = {
    {"SendMessage", [](uint32_t id) { return VantorSendMessage(id, WM_NULL, 0, 0); }},
    {"PostMessage", [](uint32_t id) { return VantorPostMessage(id, WM_NULL, 0, 0); }},
    {"SendMessageTimeout",
     [](uint32_t id) {
       DWORD_PTR result = 0;
       return VantorSendMessageTimeout(id, WM_NULL, 0, 0, SMTO_NORMAL, kShortTimeoutMs, &result);
     }},
    {"ChangeContext", [](uint32_t id) { return VantorChangeContext(id, NoOp, 0, 0); }},
};

// Builds on Routing so that a main context does exist: the calls must fail for the given id, not
// because there are no contexts at all.
class ByIdWithoutContext : public Routing, public ::testing::WithParamInterface<ByIdCase> {};

TEST_P(ByIdWithoutContext, Fails) {
  std::atomic<DWORD> plainId{0};
  std::thread plain([&] { plainId = ::GetCurrentThreadId(); });
  // The thread has ended before its id is used; it never created a context window.
  plain.join();
  EXPECT_EQ(GetParam().call(0), VANTOR_ERROR) << "thread id 0";
  EXPECT_EQ(GetParam().call(kUnknownThreadId), VANTOR_ERROR) << "an unknown id";
  EXPECT_EQ(GetParam().call(plainId), VANTOR_ERROR) << "a thread without a context window";
  PumpPending();
}
INSTANTIATE_TEST_SUITE_P(Functions, ByIdWithoutContext, ::testing::ValuesIn(kByIdCases),
                         [](const ::testing::TestParamInfo<ByIdCase>& param) { return param.param.name; });

TEST_F(Routing, ANullFunctionFailsEvenWithAContext) {
  StartWorker();
  // With a live worker and a valid binding, the null function is the only reason left for these
  // calls to fail. The last two aim at the main thread, which has its window too.
  ASSERT_EQ(VantorBindInstanceToContext(7, worker_), VANTOR_OK);
  EXPECT_EQ(VantorChangeContext(worker_, nullptr, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorChangeContextByInstance(7, nullptr, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorYieldToMain(nullptr, 0, 0), VANTOR_ERROR);
  EXPECT_EQ(VantorYield(nullptr, 0, 0), VANTOR_ERROR);
}

TEST_F(Routing, GetContextIsTheCallersThreadWithOrWithoutAWindow) {
  uint32_t id = 0;
  EXPECT_EQ(VantorGetContext(&id), VANTOR_OK);
  EXPECT_EQ(id, mainId_);
  std::thread plain([] {
    uint32_t plainId = 0;
    EXPECT_EQ(VantorGetContext(&plainId), VANTOR_OK);
    // A thread's context id is simply its thread id, so asking for it succeeds even where a call
    // to that id would fail.
    EXPECT_EQ(plainId, ::GetCurrentThreadId());
  });
  plain.join();
}

// ---- Instances --------------------------------------------------------------

TEST_F(Routing, BindingZeroBindsTheCallerAndABindingIsNeverChanged) {
  StartWorker();
  EXPECT_EQ(VantorBindInstanceToContext(0, mainId_), VANTOR_ERROR) << "instance 0";
  // Thread id 0 stands for the caller when binding, unlike in the routing functions, where 0 names
  // no context.
  EXPECT_EQ(VantorBindInstanceToContext(5, 0), VANTOR_OK);  // the main thread
  // A second bind of the same number is refused, so instance numbers should not be shared between
  // tests: a binding that was still there would make the new one fail.
  EXPECT_EQ(VantorBindInstanceToContext(5, worker_), VANTOR_ERROR);
  EXPECT_EQ(VantorBindInstanceToContext(5, mainId_), VANTOR_ERROR) << "not even to the same thread";

  Task task;
  ASSERT_EQ(VantorChangeContextByInstance(5, RunTask, Pass(&task), 0), VANTOR_OK);
  ASSERT_TRUE(PumpUntil([&] { return task.runs == 1; }));
  EXPECT_EQ(task.ranOn, mainId_) << "the first binding stays";

  ASSERT_EQ(VantorBindInstanceToContext(6, worker_), VANTOR_OK);
  Task onWorker;
  ASSERT_EQ(VantorChangeContextByInstance(6, RunTask, Pass(&onWorker), 0), VANTOR_OK);
  // Queued behind the instance's call on the same worker, so onWorker has run when this returns
  // and can be read without pumping.
  ASSERT_TRUE(RunOnContext(worker_, nullptr));
  EXPECT_EQ(onWorker.ranOn, worker_);
}

TEST_F(Routing, AnInstanceWithoutAContextWindowFails) {
  EXPECT_EQ(VantorChangeContextByInstance(9, NoOp, 0, 0), VANTOR_ERROR) << "unbound";
  // The missing window shows only when a call is routed, so a successful bind does not prove that
  // the instance can be reached.
  EXPECT_EQ(VantorBindInstanceToContext(10, kUnknownThreadId), VANTOR_OK) << "binding does not check";
  EXPECT_EQ(VantorChangeContextByInstance(10, NoOp, 0, 0), VANTOR_ERROR);

  StartWorker();
  ASSERT_EQ(VantorBindInstanceToContext(11, worker_), VANTOR_OK);
  EXPECT_EQ(VantorThreadDestroy(worker_), VANTOR_OK);
  // Keeps TearDown from destroying the same worker again.
  worker_ = 0;
  EXPECT_EQ(VantorChangeContextByInstance(11, NoOp, 0, 0), VANTOR_ERROR) << "its thread was destroyed";
}

// ---- Yield ------------------------------------------------------------------

std::vector<int> Steps;
void VANTOR_API YieldedStep(uintptr_t, uintptr_t) { Steps.push_back(3); }
void VANTOR_API QueuedStep(uintptr_t, uintptr_t) { Steps.push_back(2); }
void VANTOR_API YieldingStep(uintptr_t, uintptr_t) {
  Steps.push_back(1);
  EXPECT_EQ(VantorYield(YieldedStep, 0, 0), VANTOR_OK);
  Steps.push_back(1);  // the yielded call has not run yet
}

TEST_F(Routing, YieldRunsAfterTheCurrentMessageAndWhatWasQueuedBeforeIt) {
  Steps.clear();
  // The queue first holds YieldingStep and QueuedStep. The first adds 1, queues YieldedStep behind
  // the second and adds 1 again; then come 2 and 3, which gives 1, 1, 2, 3.
  ASSERT_EQ(VantorChangeContext(mainId_, YieldingStep, 0, 0), VANTOR_OK);
  ASSERT_EQ(VantorChangeContext(mainId_, QueuedStep, 0, 0), VANTOR_OK);
  ASSERT_TRUE(PumpUntil([] { return Steps.size() == 4; }));
  EXPECT_EQ(Steps, (std::vector<int>{1, 1, 2, 3}));
}

TEST_F(Routing, YieldFromAThreadWithoutAContextWindowFails) {
  // The plain thread has no window to queue the call on, and the main context does not step in for
  // it.
  std::thread plain([] { EXPECT_EQ(VantorYield(NoOp, 0, 0), VANTOR_ERROR); });
  plain.join();
}

// ---- Sent with a time-out ---------------------------------------------------

TEST_F(Routing, SendMessageTimeoutPassesTheResultBack) {
  StartWorker();
  DWORD_PTR result = 0;
  EXPECT_EQ(VantorSendMessageTimeout(worker_, kAnswer, 0, 0, SMTO_NORMAL, kPumpTimeoutMs, &result),
            VANTOR_OK);
  // The handler's return value comes back through the pointer, while the function's own result
  // only says whether the send succeeded.
  EXPECT_EQ(result, static_cast<DWORD_PTR>(kAnswerValue));
}

TEST_F(Routing, SendMessageTimeoutToABusyThreadReportsTheTimeOut) {
  StartWorker();
  ASSERT_EQ(VantorPostMessage(worker_, kBusy, 0, 0), VANTOR_OK);
  ASSERT_EQ(::WaitForSingleObject(BusyEntered.Get(), kPumpTimeoutMs), WAIT_OBJECT_0);
  DWORD_PTR result = 0;
  EXPECT_EQ(VantorSendMessageTimeout(worker_, kAnswer, 0, 0, SMTO_NORMAL, kShortTimeoutMs, &result),
            VANTOR_ERROR_TIMEOUT);
  ::SetEvent(BusyRelease.Get());
}

TEST_F(Routing, SendMessageTimeoutToAVanishedWindowIsASystemFailure) {
  StartWorker();
  // A handler that answers WM_CLOSE with 0 lets the default procedure
  // destroy the window; the thread's entry stays until it is destroyed.
  ASSERT_EQ(VantorSendMessage(worker_, WM_CLOSE, 0, 0), VANTOR_OK);
  DWORD_PTR result = 0;
  // The thread id is still found, but its window no longer exists, so the send fails at once. This
  // must be told apart from a time-out.
  EXPECT_EQ(VantorSendMessageTimeout(worker_, kAnswer, 0, 0, SMTO_NORMAL, kShortTimeoutMs, &result),
            VANTOR_ERROR_SYSTEM);
  // A plain send does not report the missing window, so VANTOR_OK is no proof that a handler ran.
  EXPECT_EQ(VantorSendMessage(worker_, kRecord, 0, 0), VANTOR_OK) << "fails quietly";
  // Queuing a call does notice the missing window. worker_ stays set, since the thread still has
  // to be destroyed in TearDown.
  EXPECT_EQ(VantorChangeContext(worker_, NoOp, 0, 0), VANTOR_ERROR);
}

}  // namespace
