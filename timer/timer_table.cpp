/*
 * Keeps the pending timers in a map by id and hands ownership of a record out with each removal.
 * The methods touch the map only under timerLock_, and one that takes an entry out returns its
 * record, so the caller destroys it after the lock is free.
 */
#include "timer/timer_table.h"

#include <new>
#include <utility>

namespace vantor {

TimerTable::Insertion TimerTable::Insert(std::unique_ptr<TimerRecord>& record,
                                         const TimerRecord* staleHolder) {
  const uint32_t timerId = record->TimerId;
  CriticalSectionGuard guard(timerLock_);
  auto found = entries_.find(timerId);
  if (found == entries_.end()) {
    try {
      entries_.emplace(timerId, std::move(record));
    } catch (const std::bad_alloc&) {
      return {InsertOutcome::kNoMemory, 0, nullptr, nullptr};
    }
    return {InsertOutcome::kAdded, 0, nullptr, nullptr};
  }
  const TimerRecord* holder = found->second.get();
  if (holder->ThreadId != record->ThreadId && holder != staleHolder) {
    return {InsertOutcome::kHeldByOtherThread, holder->ThreadId, holder, nullptr};
  }
  std::unique_ptr<TimerRecord> stale = std::move(found->second);
  // The map node is reused, so replacing an entry cannot run out of memory.
  found->second = std::move(record);
  return {InsertOutcome::kAdded, 0, nullptr, std::move(stale)};
}

std::unique_ptr<TimerRecord> TimerTable::TakeForFiring(uint32_t timerId, uint32_t threadId) {
  CriticalSectionGuard guard(timerLock_);
  auto found = entries_.find(timerId);
  if (found == entries_.end() || found->second->ThreadId != threadId) return nullptr;
  std::unique_ptr<TimerRecord> record = std::move(found->second);
  entries_.erase(found);
  return record;
}

TimerTable::StopResult TimerTable::Stop(uint32_t timerId, uint32_t callerThreadId) {
  CriticalSectionGuard guard(timerLock_);
  auto found = entries_.find(timerId);
  if (found == entries_.end() || found->second->Active == 0) return {StopOutcome::kNotPending, nullptr};
  if (found->second->ThreadId != callerThreadId) {
    // Deactivate zeroes the record's TimerId but not the map key, so TakeForFiring still finds the
    // entry under its id when the owning thread's timer expires.
    Deactivate(*found->second);
    return {StopOutcome::kCancelled, nullptr};
  }
  std::unique_ptr<TimerRecord> record = std::move(found->second);
  entries_.erase(found);
  return {StopOutcome::kRemoved, std::move(record)};
}

std::vector<std::unique_ptr<TimerRecord>> TimerTable::TakeThreadEntries(uint32_t threadId) {
  std::vector<std::unique_ptr<TimerRecord>> taken;
  CriticalSectionGuard guard(timerLock_);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->second->ThreadId != threadId) {
      ++entry;
      continue;
    }
    try {
      // If the vector cannot grow, push_back throws before it moves from entry->second, so the
      // entry left in the map still owns its record.
      taken.push_back(std::move(entry->second));
    } catch (const std::bad_alloc&) {
      break;  // the rest stay, and keep the module mapped: safe, if not freed
    }
    entry = entries_.erase(entry);
  }
  return taken;
}

}  // namespace vantor
