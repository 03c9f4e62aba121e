#include "context/call_record.h"

#include <map>
#include <memory>
#include <new>

#include "core/critical_section.h"
#include "core/trace.h"

namespace vantor {
namespace {

// Records posted and not yet run, with the window each was posted to.
// Made before, and so destroyed after, every object of the default priority:
// a context window still held at process exit (the main context's) gives its
// calls back through them as it goes.
__attribute__((init_priority(1000))) CriticalSection PendingCallLock;
__attribute__((init_priority(1000))) std::map<CallRecord*, HWND> PendingCalls;

bool Remember(CallRecord* record, HWND window) {
  CriticalSectionGuard guard(PendingCallLock);
  try {
    return PendingCalls.emplace(record, window).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Takes the record out of the set if it is outstanding for this window; the
// caller then owns it.
bool Take(CallRecord* record, HWND window) {
  CriticalSectionGuard guard(PendingCallLock);
  auto entry = PendingCalls.find(record);
  if (entry == PendingCalls.end() || entry->second != window) return false;
  PendingCalls.erase(entry);
  return true;
}

bool IsCode(const void* function) {
  return function != nullptr && !::IsBadCodePtr(reinterpret_cast<FARPROC>(const_cast<void*>(function)));
}

// Calls the discard of a record that will never run; a plain call has none.
void CallDiscard(const CallRecord& record) {
  if (record.function == nullptr && IsCode(reinterpret_cast<const void*>(record.discard))) {
    record.discard(record.context);
  }
}

// Queues a record the caller made; true when the window took it over (or a
// destroyed window's drain did, which then discards it).
bool Post(std::unique_ptr<CallRecord> record, HWND window) {
  if (!Remember(record.get(), window)) return false;
  if (::PostMessageA(window, WM_CONTEXT_CALL, 0, reinterpret_cast<LPARAM>(record.get()))) {
    record.release();  // the target window owns it now
    return true;
  }
  // Taken back, nothing of it was handed over. Otherwise a drain of the
  // destroyed window had it first, and the call counts as queued and discarded.
  if (Take(record.get(), window)) return false;
  record.release();
  return true;
}

}  // namespace

DiscardedCalls& DiscardedCalls::operator=(DiscardedCalls&& other) noexcept {
  if (this != &other) {
    Discard();
    records_ = std::move(other.records_);
  }
  return *this;
}

void DiscardedCalls::Add(CallRecord* record) { records_.push_back(record); }

void DiscardedCalls::Abandon() {
  for (CallRecord* record : records_) delete record;
  records_.clear();
}

void DiscardedCalls::Discard() noexcept {
  for (CallRecord* record : records_) {
    CallDiscard(*record);
    delete record;
  }
  records_.clear();
}

bool PostCall(HWND window, ContextCallProc function, uintptr_t first, uintptr_t second) {
  std::unique_ptr<CallRecord> record(new (std::nothrow)
                                         CallRecord{function, first, second, nullptr, nullptr, nullptr});
  if (record == nullptr) return false;
  // A plain call is never discarded, so a drain that took it is not its
  // success: the old exports report a post to a vanishing window as failed.
  CallRecord* posted = record.get();
  if (!Remember(posted, window)) return false;
  if (::PostMessageA(window, WM_CONTEXT_CALL, 0, reinterpret_cast<LPARAM>(posted))) {
    record.release();
    return true;
  }
  if (!Take(posted, window)) record.release();  // a destroyed window's drain freed it
  return false;
}

bool PostCallEx(HWND window, VantorCallRun run, VantorCallDiscard discard, void* context) {
  std::unique_ptr<CallRecord> record(new (std::nothrow) CallRecord{nullptr, 0, 0, run, discard, context});
  if (record == nullptr) return false;
  return Post(std::move(record), window);
}

void RunPostedCall(HWND window, LPARAM lParam) {
  auto* candidate = reinterpret_cast<CallRecord*>(lParam);
  if (candidate == nullptr || !Take(candidate, window)) return;
  std::unique_ptr<CallRecord> record(candidate);
  if (ContextCallProc function = record->function) {
    if (IsCode(reinterpret_cast<const void*>(function))) {
      function(record->first, record->second);
    } else {
      Trace("a marshalled call to %p was dropped: no code there", reinterpret_cast<void*>(function));
    }
    return;
  }
  // A run that is no code when its turn comes is discarded instead.
  if (IsCode(reinterpret_cast<const void*>(record->run))) {
    record->run(record->context);
  } else {
    CallDiscard(*record);
  }
}

DiscardedCalls TakePostedCalls(HWND window) {
  DiscardedCalls discarded;
  // Unlinked under the lock, discarded and freed after it.
  CriticalSectionGuard guard(PendingCallLock);
  for (auto entry = PendingCalls.begin(); entry != PendingCalls.end();) {
    if (entry->second != window) {
      ++entry;
      continue;
    }
    try {
      discarded.Add(entry->first);
    } catch (const std::bad_alloc&) {
      break;  // the rest stays outstanding: leaked, never run twice
    }
    entry = PendingCalls.erase(entry);
  }
  return discarded;
}

DiscardedCalls TakeAllPostedCalls() {
  DiscardedCalls discarded;
  CriticalSectionGuard guard(PendingCallLock);
  for (auto entry = PendingCalls.begin(); entry != PendingCalls.end();) {
    try {
      discarded.Add(entry->first);
    } catch (const std::bad_alloc&) {
      break;
    }
    entry = PendingCalls.erase(entry);
  }
  return discarded;
}

}  // namespace vantor
