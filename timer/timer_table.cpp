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
  if (holder->ThreadId != record->ThreadId && holder != staleHolder && !holder->threadEnded) {
    return {InsertOutcome::kHeldByOtherThread, holder->ThreadId, holder, nullptr};
  }
  std::unique_ptr<TimerRecord> stale = std::move(found->second);
  found->second = std::move(record);
  return {InsertOutcome::kAdded, 0, nullptr, std::move(stale)};
}

std::unique_ptr<TimerRecord> TimerTable::TakeForFiring(uint32_t timerId, uint32_t threadId) {
  CriticalSectionGuard guard(timerLock_);
  auto found = entries_.find(timerId);
  if (found == entries_.end() || found->second->ThreadId != threadId || found->second->threadEnded) {
    return nullptr;
  }
  std::unique_ptr<TimerRecord> record = std::move(found->second);
  entries_.erase(found);
  return record;
}

TimerTable::StopResult TimerTable::Stop(uint32_t timerId, uint32_t callerThreadId) {
  CriticalSectionGuard guard(timerLock_);
  auto found = entries_.find(timerId);
  if (found == entries_.end() || found->second->Active == 0)
    return {StopOutcome::kNotPending, nullptr, nullptr, 0};
  if (found->second->threadEnded) {
    std::unique_ptr<TimerRecord> record = std::move(found->second);
    entries_.erase(found);
    return {StopOutcome::kThreadEnded, std::move(record), nullptr, 0};
  }
  if (found->second->ThreadId != callerThreadId) {
    Deactivate(*found->second);
    return {StopOutcome::kCancelled, nullptr, found->second.get(), found->second->ThreadId};
  }
  std::unique_ptr<TimerRecord> record = std::move(found->second);
  entries_.erase(found);
  return {StopOutcome::kRemoved, std::move(record), nullptr, 0};
}

std::unique_ptr<TimerRecord> TimerTable::TakeCancelled(uint32_t timerId, uint32_t threadId,
                                                       const TimerRecord* record) {
  CriticalSectionGuard guard(timerLock_);
  auto found = entries_.find(timerId);
  if (found == entries_.end() || found->second.get() != record || found->second->ThreadId != threadId ||
      found->second->Active != 0) {
    return nullptr;
  }
  std::unique_ptr<TimerRecord> taken = std::move(found->second);
  entries_.erase(found);
  return taken;
}

std::vector<std::pair<uint32_t, std::unique_ptr<TimerRecord>>> TimerTable::TakeCancelledOfThread(
    uint32_t threadId) {
  std::vector<std::pair<uint32_t, std::unique_ptr<TimerRecord>>> taken;
  CriticalSectionGuard guard(timerLock_);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->second->ThreadId != threadId || entry->second->Active != 0) {
      ++entry;
      continue;
    }
    try {
      taken.emplace_back(entry->first, std::move(entry->second));
    } catch (const std::bad_alloc&) {
      break;  // the rest go at their next expiry or their thread's end
    }
    entry = entries_.erase(entry);
  }
  return taken;
}

TimerTable::ThreadEnd TimerTable::EndThread(uint32_t threadId) {
  ThreadEnd end{{}, 0};
  CriticalSectionGuard guard(timerLock_);
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    TimerRecord& record = *entry->second;
    if (record.ThreadId != threadId || record.threadEnded) {
      ++entry;
      continue;
    }
    if (record.Active != 0) {
      record.threadEnded = true;
      ++end.holds;
      ++entry;
      continue;
    }
    try {
      end.stopped.push_back(std::move(entry->second));
    } catch (const std::bad_alloc&) {
      ++entry;  // it stays, and keeps its hold: safe, if not freed
      continue;
    }
    ++end.holds;
    entry = entries_.erase(entry);
  }
  return end;
}

}  // namespace vantor
