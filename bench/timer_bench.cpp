// One-shot timers against the raw thread timers they stand on.
#include <windows.h>

#include <vector>

#include "bench/benchmarks.h"
#include "bench/message_loop.h"

namespace vantor::bench {

namespace {

constexpr int kTimersPerSample = 200;
// Highest ratio of medians that still meets the target: with SetTimer at 5.0 us per timer, the
// subject may take up to 5.5 us.
constexpr double kTimerTarget = 1.10;
// Long enough that no timer of a start-and-stop batch fires.
constexpr UINT kNeverFiresMs = 600000;

// The raw baseline's own one-shot bookkeeping: kill on the first expiry and
// count. A raw timer procedure has no user value, hence the global.
CallCounter* rawCounter = nullptr;

// A SetTimer timer is periodic, so without the kill it could expire again and be counted more than
// once in a sample.
void CALLBACK RawTimerProc(HWND, UINT, UINT_PTR timerId, DWORD) {
  ::KillTimer(nullptr, timerId);
  CountCall(reinterpret_cast<uintptr_t>(rawCounter), 0);
}

void BenchStartAndFire(const Library& library, const Settings& settings, ResultTable* table) {
  const char* name = "VantorTimerStart and fire, interval 0 / SetTimer and fire";
  const int timers = Scaled(settings, kTimersPerSample);
  CallCounter counter;
  rawCounter = &counter;
  auto raw = [&] {
    // Armed before the stopwatch starts, so that its cost stays out of the figure.
    counter.Arm(timers);
    Stopwatch watch;
    // With no window, the WM_TIMER messages go to the calling thread's queue, so this same thread
    // has to dispatch them. Windows raises an interval of 0 to its minimum, and that wait is part
    // of the figure.
    for (int i = 0; i < timers; ++i) ::SetTimer(nullptr, 0, 0, RawTimerProc);
    DispatchUntilCounted(counter);
    return watch.Elapsed() / timers;
  };
  auto subject = [&] {
    counter.Arm(timers);
    const auto counterValue = reinterpret_cast<uintptr_t>(&counter);
    Stopwatch watch;
    uint32_t timerId = 0;
    // One id variable serves the whole batch, since nothing here stops a timer by its id.
    for (int i = 0; i < timers; ++i) library.TimerStart(&timerId, 0, CountTimer, counterValue);
    DispatchUntilCounted(counter);
    return watch.Elapsed() / timers;
  };
  // Compare calls both samplers before it returns, while the counter they refer to is still alive
  // on this stack.
  table->Add(ResultRow{name, "VantorTimerStart + fire", "SetTimer + fire (KillTimer)",
                       Compare(settings.repetitions, raw, subject), kTimerTarget});
}

void BenchStartAndStop(const Library& library, const Settings& settings, ResultTable* table) {
  const char* name = "VantorTimerStart and VantorTimerStop / SetTimer and KillTimer";
  const int timers = Scaled(settings, kTimersPerSample);
  std::vector<UINT_PTR> rawIds(timers);
  std::vector<uint32_t> ids(timers);
  CallCounter counter;
  const auto counterValue = reinterpret_cast<uintptr_t>(&counter);
  auto raw = [&] {
    Stopwatch watch;
    for (int i = 0; i < timers; ++i) rawIds[i] = ::SetTimer(nullptr, 0, kNeverFiresMs, RawTimerProc);
    // A second loop, so that the whole batch is started before the first kill. Dividing by the
    // batch size gives the cost of one start and one stop together.
    for (int i = 0; i < timers; ++i) ::KillTimer(nullptr, rawIds[i]);
    return watch.Elapsed() / timers;
  };
  auto subject = [&] {
    Stopwatch watch;
    // Each timer needs its own slot, as the stop loop passes every id back.
    for (int i = 0; i < timers; ++i) library.TimerStart(&ids[i], kNeverFiresMs, CountTimer, counterValue);
    for (int i = 0; i < timers; ++i) library.TimerStop(ids[i]);
    return watch.Elapsed() / timers;
  };
  table->Add(ResultRow{name, "VantorTimerStart + VantorTimerStop", "SetTimer + KillTimer",
                       Compare(settings.repetitions, raw, subject), kTimerTarget});
}

}  // namespace

void RunTimerBenchmarks(const Library& library, const Settings& settings, ResultTable* table) {
  // Both pointers are checked before either benchmark runs, so lacking just one of them gives two
  // missing rows and no measurement.
  if (library.TimerStart == nullptr || library.TimerStop == nullptr) {
    table->AddMissing("VantorTimerStart and fire / SetTimer and fire", kTimerTarget, "no VantorTimerStart");
    table->AddMissing("VantorTimerStart and VantorTimerStop / SetTimer and KillTimer", kTimerTarget,
                      "no VantorTimerStart");
    return;
  }
  BenchStartAndFire(library, settings, table);
  BenchStartAndStop(library, settings, table);
}

}  // namespace vantor::bench
