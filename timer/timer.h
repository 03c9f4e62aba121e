// One-shot timers: a callback called once, on the thread that started the
// timer, when that thread dispatches the expiry.
#pragma once

#include <stdint.h>

#include "exports/vantor.h"
#include "timer/timer_record.h"

namespace vantor {

// Starts a timer of `interval` milliseconds for `callback` (non-null) and
// puts its id into *timerIdOut (non-null); VANTOR_ERROR when none started.
VantorResult StartOneShotTimer(uint32_t* timerIdOut, uint32_t interval, TimerCallback callback,
                               uintptr_t userValue);
// Stops a pending timer: on its own thread it is gone at once; from another
// thread it is deactivated and released by its thread (at its context's next
// dispatch); one whose thread ended with it pending is released here.
// VANTOR_ERROR when the id names no pending timer.
VantorResult StopOneShotTimer(uint32_t timerId);

}  // namespace vantor
