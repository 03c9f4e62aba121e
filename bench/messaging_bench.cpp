// Marshalled calls and sent messages against the raw posts and sends they
// stand on.
#include <windows.h>

#include "bench/benchmarks.h"
#include "bench/message_loop.h"

namespace vantor::bench {

namespace {

// Many short samples: the targets leave little room for the noise of a
// shared machine, which a median of many filters best.
constexpr int kCallsPerSample = 500;
constexpr int kSendsPerSample = 250;
// Multiplies the configured repetitions in each Compare below, so a setting of 10 asks for 40.
constexpr int kSampleFactor = 4;
constexpr double kCallTarget = 1.10;
constexpr double kSendTarget = 1.05;
constexpr DWORD kCallTimeoutMs = 30000;

// Gives the library's worker the same answer to kProbeMessage that the plain window gives, so
// neither side does extra work per message.
LRESULT CALLBACK ProbeHandler(HWND, UINT message, WPARAM, LPARAM) { return message == kProbeMessage ? 1 : 0; }

// Waits for the counter. A lost call ends the wait at the time-out, which
// shows as a huge ratio instead of a hung run.
double FinishCalls(const CallCounter& counter, const Stopwatch& watch, int calls) {
  ::WaitForSingleObject(counter.done, kCallTimeoutMs);
  // Divides by the full count even after a time-out: 30 s over 500 calls gives about 60 ms a call.
  return watch.Elapsed() / calls;
}

// Posts calls from a thread of its own, so that the main thread can be the
// target with its loop running.
class PosterThread {
 public:
  enum class Mode { kRawPost, kYieldToMain };

  PosterThread(const Library& library, CallCounter* counter, HWND plainWindow)
      : library_(library), counter_(counter), plainWindow_(plainWindow) {}
  // The order matters: stop_ is set before the event, so the woken thread sees it, and the thread
  // has ended before go_, on which it waits, is closed.
  ~PosterThread() {
    if (thread_ != nullptr) {
      stop_ = true;
      ::SetEvent(go_);
      ::WaitForSingleObject(thread_, INFINITE);
      ::CloseHandle(thread_);
    }
    if (go_ != nullptr) ::CloseHandle(go_);
  }
  PosterThread(const PosterThread&) = delete;
  PosterThread& operator=(const PosterThread&) = delete;

  bool Start() {
    // Auto-reset and initially unset: one SetEvent lets the thread through once, then it waits
    // again. It is created before the thread, which waits on it at once.
    go_ = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    thread_ = ::CreateThread(nullptr, 0, Main, this, 0, nullptr);
    return go_ != nullptr && thread_ != nullptr;
  }
  // Both fields must be written before the event is set, since the thread reads them as soon as it
  // wakes. Let one batch be counted before posting the next: the fields are shared, and two quick
  // signals of an auto-reset event can merge into one.
  void Post(Mode mode, int calls) {
    mode_ = mode;
    calls_ = calls;
    ::SetEvent(go_);
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* poster = static_cast<PosterThread*>(self);
    for (;;) {
      ::WaitForSingleObject(poster->go_, INFINITE);
      if (poster->stop_) return 0;
      poster->PostBatch();
    }
  }
  void PostBatch() {
    const auto counter = reinterpret_cast<uintptr_t>(counter_);
    for (int i = 0; i < calls_; ++i) {
      if (mode_ == Mode::kRawPost) {
        ::PostMessageA(plainWindow_, kCallMessage, 0,
                       reinterpret_cast<LPARAM>(new PlainCallRecord{CountCall, counter, 0}));
      } else {
        library_.YieldToMain(CountCall, counter, 0);
      }
    }
  }

  const Library& library_;
  CallCounter* counter_;
  HWND plainWindow_;
  HANDLE go_ = nullptr;
  HANDLE thread_ = nullptr;
  volatile bool stop_ = false;
  Mode mode_ = Mode::kRawPost;
  int calls_ = 0;
};

void BenchChangeContext(const Library& library, const Settings& settings, ResultTable* table) {
  const char* name = "VantorChangeContext to a worker / PostMessageA of a heap record to a plain thread";
  uint32_t workerId = 0;
  HWND workerWindow = nullptr;
  PlainLoopThread plain;
  if (library.ChangeContext == nullptr || library.ThreadCreate == nullptr) {
    table->AddMissing(name, kCallTarget, "no VantorChangeContext or VantorThreadCreate");
    return;
  }
  if (library.ThreadCreate(&workerId, &workerWindow, ProbeHandler) != 0 || !plain.Start()) {
    table->AddMissing(name, kCallTarget, "no worker thread");
    return;
  }
  const int calls = Scaled(settings, kCallsPerSample);
  CallCounter counter;
  const auto counterValue = reinterpret_cast<uintptr_t>(&counter);
  const HWND plainWindow = plain.Window();
  auto raw = [&] {
    counter.Arm(calls);
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) {
      ::PostMessageA(plainWindow, kCallMessage, 0,
                     reinterpret_cast<LPARAM>(new PlainCallRecord{CountCall, counterValue, 0}));
    }
    return FinishCalls(counter, watch, calls);
  };
  auto subject = [&] {
    counter.Arm(calls);
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) library.ChangeContext(workerId, CountCall, counterValue, 0);
    return FinishCalls(counter, watch, calls);
  };
  ResultRow row{name, "VantorChangeContext", "PostMessageA + heap record",
                Compare(settings.repetitions * kSampleFactor, raw, subject), kCallTarget};
  table->Add(row);
  library.ThreadDestroy(workerId);
}

// Must run on the main thread: the plain window belongs to the calling thread, and the same thread
// then dispatches the calls that YieldToMain sends to the main one.
void BenchYieldToMain(const Library& library, const Settings& settings, ResultTable* table) {
  const char* name = "VantorYieldToMain from a thread / PostMessageA of a heap record to the main thread";
  if (library.YieldToMain == nullptr) {
    table->AddMissing(name, kCallTarget, "no VantorYieldToMain");
    return;
  }
  HWND plainWindow = CreatePlainWindow();
  CallCounter counter;
  counter.Arm(0);
  // Declared after the counter, so it is destroyed first and its thread has ended before the
  // counter goes out of scope.
  PosterThread poster(library, &counter, plainWindow);
  if (plainWindow == nullptr || !poster.Start()) {
    table->AddMissing(name, kCallTarget, "no plain window or poster thread");
    return;
  }
  const int calls = Scaled(settings, kCallsPerSample);
  auto run = [&](PosterThread::Mode mode) {
    counter.Arm(calls);
    Stopwatch watch;
    poster.Post(mode, calls);
    // This thread is the target, so it has to dispatch here; a plain wait on the counter's event,
    // as in FinishCalls, would keep the posted calls from running.
    DispatchUntilCounted(counter);
    return watch.Elapsed() / calls;
  };
  ResultRow row{name, "VantorYieldToMain", "PostMessageA + heap record",
                Compare(
                    settings.repetitions * kSampleFactor, [&] { return run(PosterThread::Mode::kRawPost); },
                    [&] { return run(PosterThread::Mode::kYieldToMain); }),
                kCallTarget};
  table->Add(row);
  ::DestroyWindow(plainWindow);
}

// Sends to one window, through the library by thread id and raw by handle.
void BenchSend(const Library& library, const Settings& settings, const char* name, uint32_t threadId,
               HWND window, ResultTable* table) {
  const int sends = Scaled(settings, kSendsPerSample);
  // No counter is needed: SendMessageA returns only once the window procedure has answered, so the
  // loop times whole round trips.
  auto raw = [&] {
    Stopwatch watch;
    for (int i = 0; i < sends; ++i) ::SendMessageA(window, kProbeMessage, 0, 0);
    return watch.Elapsed() / sends;
  };
  auto subject = [&] {
    Stopwatch watch;
    for (int i = 0; i < sends; ++i) library.SendMessage(threadId, kProbeMessage, 0, 0);
    return watch.Elapsed() / sends;
  };
  ResultRow row{name, "VantorSendMessage", "SendMessageA",
                Compare(settings.repetitions * kSampleFactor, raw, subject), kSendTarget};
  table->Add(row);
}

void BenchSends(const Library& library, const Settings& settings, ResultTable* table) {
  const char* crossName = "VantorSendMessage to a worker / SendMessageA to its window";
  const char* ownName = "VantorSendMessage to the own thread / SendMessageA to its window";
  if (library.SendMessage == nullptr || library.ThreadCreate == nullptr) {
    table->AddMissing(crossName, kSendTarget, "no VantorSendMessage or VantorThreadCreate");
    table->AddMissing(ownName, kSendTarget, "no VantorSendMessage");
    return;
  }
  uint32_t workerId = 0;
  HWND workerWindow = nullptr;
  // A failed worker costs only the cross-thread row; the own-thread case below needs no worker and
  // still runs.
  if (library.ThreadCreate(&workerId, &workerWindow, ProbeHandler) == 0) {
    BenchSend(library, settings, crossName, workerId, workerWindow, table);
    library.ThreadDestroy(workerId);
  } else {
    table->AddMissing(crossName, kSendTarget, "no worker thread");
  }
  HWND ownWindow = FindOwnContextWindow();
  if (ownWindow != nullptr) {
    // The current thread's id and ownWindow name the same target, so both sides send within one
    // thread, without a thread switch.
    BenchSend(library, settings, ownName, ::GetCurrentThreadId(), ownWindow, table);
  } else {
    table->AddMissing(ownName, kSendTarget, "no main context window");
  }
}

}  // namespace

void RunMessagingBenchmarks(const Library& library, const Settings& settings, ResultTable* table) {
  BenchChangeContext(library, settings, table);
  BenchYieldToMain(library, settings, table);
  BenchSends(library, settings, table);
}

}  // namespace vantor::bench
