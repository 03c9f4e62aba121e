#include "context/call_record.h"

#include <map>
#include <memory>
#include <new>

#include "context/context_window.h"
#include "core/critical_section.h"

namespace vantor {
namespace {

// Records posted and not yet run, with the window each was posted to.
CriticalSection PendingCallLock;
std::map<CallRecord*, HWND> PendingCalls;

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

}  // namespace

bool PostCall(HWND window, ContextCallProc function, uint32_t first, uint32_t second) {
  std::unique_ptr<CallRecord> record(new (std::nothrow) CallRecord{function, first, second});
  if (record == nullptr || !Remember(record.get(), window)) return false;
  if (::PostMessageA(window, WM_CONTEXT_CALL, 0, reinterpret_cast<LPARAM>(record.get()))) {
    record.release();  // the target window owns it now
    return true;
  }
  // A destroyed window's drain may have freed it already.
  if (!Take(record.get(), window)) record.release();
  return false;
}

void RunPostedCall(HWND window, LPARAM lParam) {
  auto* candidate = reinterpret_cast<CallRecord*>(lParam);
  if (candidate == nullptr || !Take(candidate, window)) return;
  std::unique_ptr<CallRecord> record(candidate);
  ContextCallProc function = record->function;
  if (function != nullptr && !::IsBadCodePtr(reinterpret_cast<FARPROC>(function))) {
    function(record->first, record->second);
  }
}

void DiscardPostedCalls(HWND window) {
  // Unlinked under the lock, freed after it.
  std::map<CallRecord*, HWND> discarded;
  {
    CriticalSectionGuard guard(PendingCallLock);
    for (auto entry = PendingCalls.begin(); entry != PendingCalls.end();) {
      auto next = std::next(entry);
      if (entry->second == window) discarded.insert(PendingCalls.extract(entry));
      entry = next;
    }
  }
  for (auto& entry : discarded) delete entry.first;
}

}  // namespace vantor
