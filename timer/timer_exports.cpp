// The exports of the timer family: each checks its arguments and calls the
// C++ function that does the work under the export guard.
#include "core/export_guard.h"
#include "exports/vantor.h"
#include "timer/timer.h"

using vantor::GuardExport;

extern "C" {

VantorResult VANTOR_API VantorTimerStart(uint32_t* timerIdOut, uint32_t interval,
                                         VantorTimerCallback callback, uintptr_t userValue) noexcept {
  // Without somewhere to store the id the timer could never be stopped: none is started.
  if (callback == nullptr || timerIdOut == nullptr) return VANTOR_ERROR;
  return GuardExport(VANTOR_ERROR,
                     [&] { return vantor::StartOneShotTimer(timerIdOut, interval, callback, userValue); });
}

VantorResult VANTOR_API VantorTimerStop(uint32_t timerId) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::StopOneShotTimer(timerId); });
}

}  // extern "C"
