// TimerTable: every pending timer by id, under its lock (timerLock_). Whoever removes an entry owns its
// record.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/critical_section.h"
#include "timer/timer_record.h"

namespace vantor {

class TimerTable {
 public:
  enum class InsertOutcome { kAdded, kHeldByOtherThread, kNoMemory };
  struct Insertion {
    InsertOutcome outcome;
    uint32_t holderThreadId;             // kHeldByOtherThread: the thread whose entry holds the id
    const TimerRecord* holder;           // kHeldByOtherThread: that entry's record, for identity only
    std::unique_ptr<TimerRecord> stale;  // kAdded: the entry it replaced, for the caller to release
  };

  enum class StopOutcome { kNotPending, kRemoved, kCancelled, kThreadEnded };
  struct StopResult {
    StopOutcome outcome;
    // kRemoved: the caller kills the system timer, drops the hold and releases it. kThreadEnded: the
    // caller releases it only; its system timer and hold are gone. kCancelled: the record, for identity
    // only, which the starting thread takes out with TakeCancelled.
    std::unique_ptr<TimerRecord> record;
    const TimerRecord* cancelled;
    uint32_t ownerThreadId;  // kCancelled: the starting thread
  };

  // What a thread's end leaves: its stopped entries, taken out, and how many holds its entries had.
  struct ThreadEnd {
    std::vector<std::unique_ptr<TimerRecord>> stopped;
    LONG holds;
  };

  TimerTable() = default;
  TimerTable(const TimerTable&) = delete;
  TimerTable& operator=(const TimerTable&) = delete;
  // Every entry holds the module mapped, so the table is empty when an unload destroys it; the library
  // keeps it where process exit never destroys it. Entries are released without calling back, and no
  // system timer is killed: under the loader lock the window manager is best left alone.
  ~TimerTable() = default;

  // Enters the record under its TimerId; on kAdded `record` is left empty. SetTimer has just handed the
  // id to the record's thread, so an entry of that thread under it can no longer fire (its system timer
  // is gone) and is replaced; so are an entry whose thread ended and `staleHolder`, a holder whose thread the
  // caller found has ended. It is matched as that very record: meanwhile a new thread under the ended one's
  // id may have taken the id over. An entry of any other thread is kept: on some systems thread timer ids are
  // unique per thread only.
  Insertion Insert(std::unique_ptr<TimerRecord>& record, const TimerRecord* staleHolder = nullptr);

  // For an expiry dispatched on `threadId`: removes and returns that thread's entry under the id, if any.
  std::unique_ptr<TimerRecord> TakeForFiring(uint32_t timerId, uint32_t threadId);

  // Stops a pending timer for a caller on `callerThreadId`. The starting thread takes the entry out. A
  // thread timer cannot be killed from another thread everywhere, so another thread deactivates the
  // record in place instead: the starting thread then takes it out (TakeCancelled, or its next expiry),
  // kills the system timer and releases it without calling back. A deactivated entry is not pending. An
  // entry whose thread ended is taken out by any thread.
  StopResult Stop(uint32_t timerId, uint32_t callerThreadId);

  // On the starting thread: removes and returns the entry under the id if it is still this deactivated
  // record.
  std::unique_ptr<TimerRecord> TakeCancelled(uint32_t timerId, uint32_t threadId, const TimerRecord* record);

  // On the starting thread: removes and returns its deactivated entries, with their ids.
  std::vector<std::pair<uint32_t, std::unique_ptr<TimerRecord>>> TakeCancelledOfThread(uint32_t threadId);

  // As a thread ends: its deactivated entries are taken out, its pending ones stay pending, marked as
  // of an ended thread, and every one of them gives up its hold.
  ThreadEnd EndThread(uint32_t threadId);

 private:
  std::map<uint32_t, std::unique_ptr<TimerRecord>> entries_;
  CriticalSection timerLock_;
};

}  // namespace vantor
