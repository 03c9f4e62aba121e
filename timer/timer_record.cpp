#include "timer/timer_record.h"

#include <windows.h>

#include <new>

namespace vantor {

std::unique_ptr<TimerRecord> CreateTimerRecord(TimerCallback callback, uintptr_t userValue,
                                               uint32_t threadId) {
  return std::unique_ptr<TimerRecord>(new (std::nothrow)
                                          TimerRecord{1, callback, userValue, 0, threadId, false});
}

void SetTimerId(TimerRecord& record, uint32_t timerId) { record.TimerId = timerId; }

void Deactivate(TimerRecord& record) {
  if (record.Active == 0) return;
  record.Active = 0;
  record.TimerId = 0;
}

void Fire(TimerRecord& record) {
  if (record.Active == 0 || record.Callback == nullptr) return;
  if (::IsBadCodePtr(reinterpret_cast<FARPROC>(record.Callback))) return;
  record.Callback(record.TimerId, record.UserValue);
  // Active is still 1 while the callback runs.
  record.Active = 0;
}

}  // namespace vantor
