// One started timer: the caller's callback and value, and the system timer's id.
#pragma once

#include <stdint.h>

#include <memory>

#include "exports/vantor.h"

namespace vantor {

using TimerCallback = VantorTimerCallback;

struct TimerRecord {
  uint32_t Active;         // 1 until the callback has been called or the record deactivated
  TimerCallback Callback;  // never null
  uintptr_t UserValue;     // handed back to the callback unchanged
  uint32_t TimerId;        // the id SetTimer returned; 0 until known and after deactivation
  uint32_t ThreadId;       // the thread that started the timer: only its dispatching fires it
  // Its thread ended with it pending: its system timer went with the thread,
  // and so did its hold on the module. It stays pending until stopped.
  bool threadEnded;
};

// A new active record, or null when memory is short.
std::unique_ptr<TimerRecord> CreateTimerRecord(TimerCallback callback, uintptr_t userValue,
                                               uint32_t threadId);

void SetTimerId(TimerRecord& record, uint32_t timerId);

// Clears Active and TimerId of an active record; an inactive one is left as it is.
void Deactivate(TimerRecord& record);

// If the record is active and its callback is executable code, calls it with TimerId and UserValue and
// then clears Active, so a record calls back at most once. Otherwise does nothing.
void Fire(TimerRecord& record);

}  // namespace vantor
