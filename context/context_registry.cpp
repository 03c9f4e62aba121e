#include "context/context_registry.h"

#include <atomic>
#include <map>
#include <new>

#include "core/critical_section.h"
#include "core/no_destructor.h"
#include "core/thread_identity.h"

namespace vantor {
namespace {

// Constructed at load, before any export can run (see context/main_context.h
// for the main context's own globals). Each entry holds one counted
// reference to its record.
NoDestructor<std::map<DWORD, ThreadRecord*>> ThreadTable;
NoDestructor<CriticalSection> ContextLock;
// A binding names its thread by id and creation time, and remembers the
// context window the thread had when it was bound (0 for none): a lookup that
// finds that window needs no system call to know the thread.
struct InstanceBinding {
  DWORD threadId;
  ThreadStamp stamp;  // kNoThread: no thread had the id when it was bound
  HWND window;
};
NoDestructor<std::map<uint32_t, InstanceBinding>> InstanceTable;
std::atomic<size_t> BindingCount{0};  // InstanceTable's size, read without the lock as a thread ends
NoDestructor<std::map<DWORD, HWND>> WindowTable;

template <typename Map, typename Key>
typename Map::mapped_type Find(const Map& table, Key key) {
  auto entry = table.find(key);
  return entry == table.end() ? typename Map::mapped_type{} : entry->second;
}

// Adds key -> value unless the key is present. Returns false only when the
// entry could not be stored.
template <typename Map, typename Key, typename Value>
bool AddKeepingExisting(Map& table, Key key, Value value) {
  try {
    table.emplace(key, value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Under ContextLock.
void EraseBindings(DWORD threadId) {
  for (auto entry = InstanceTable->begin(); entry != InstanceTable->end();) {
    if (entry->second.threadId == threadId) {
      entry = InstanceTable->erase(entry);
    } else {
      ++entry;
    }
  }
  BindingCount.store(InstanceTable->size(), std::memory_order_release);
}

// Under ContextLock: removes the thread's WindowTable entry if it names this window.
void EraseWindowEntry(DWORD threadId, HWND window) {
  auto entry = WindowTable->find(threadId);
  if (entry != WindowTable->end() && entry->second == window) WindowTable->erase(entry);
}

bool SameBinding(const InstanceBinding& a, const InstanceBinding& b) {
  return a.threadId == b.threadId && a.stamp == b.stamp && a.window == b.window;
}

// Whether the thread a binding names still runs.
bool BoundThreadRuns(const InstanceBinding& binding) {
  return binding.stamp != kNoThread && ThreadStampOf(binding.threadId) == binding.stamp;
}

}  // namespace

HWND LookupWindow(DWORD threadId) {
  CriticalSectionGuard guard(*ContextLock);
  return Find(*WindowTable, threadId);
}

bool AddMainContextEntry(DWORD threadId, HWND window) {
  if (threadId == 0 || window == nullptr) return false;
  HWND existing = nullptr;
  {
    CriticalSectionGuard guard(*ContextLock);
    auto entry = WindowTable->find(threadId);
    if (entry == WindowTable->end()) return AddKeepingExisting(*WindowTable, threadId, window);
    existing = entry->second;
  }
  // Windows go with their thread: a live window of this thread is its own.
  if (::GetWindowThreadProcessId(existing, nullptr) == threadId) return true;
  CriticalSectionGuard guard(*ContextLock);
  auto entry = WindowTable->find(threadId);
  if (entry == WindowTable->end()) return AddKeepingExisting(*WindowTable, threadId, window);
  if (entry->second == existing) entry->second = window;
  return true;
}

void RemoveWindowEntry(DWORD threadId, HWND window) {
  CriticalSectionGuard guard(*ContextLock);
  EraseWindowEntry(threadId, window);
}

bool AddWorkerEntries(DWORD threadId, ThreadRecordRef& record, HWND window, ThreadRecordRef& displaced) {
  if (threadId == 0 || !record || window == nullptr) return false;
  CriticalSectionGuard guard(*ContextLock);
  auto entry = ThreadTable->find(threadId);
  if (entry == ThreadTable->end()) {
    try {
      entry = ThreadTable->emplace(threadId, nullptr).first;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  auto windowEntry = WindowTable->find(threadId);
  if (windowEntry == WindowTable->end()) {
    try {
      WindowTable->emplace(threadId, window);
    } catch (const std::bad_alloc&) {
      if (entry->second == nullptr) ThreadTable->erase(entry);
      return false;
    }
  } else {
    windowEntry->second = window;
  }
  displaced = ThreadRecordRef::Adopt(entry->second);
  entry->second = record.Release();  // the entry's reference now
  return true;
}

ThreadRecordRef BeginWorkerStop(DWORD threadId) {
  CriticalSectionGuard guard(*ContextLock);
  ThreadRecord* record = Find(*ThreadTable, threadId);
  if (record == nullptr) return ThreadRecordRef();
  EraseWindowEntry(threadId, record->window);
  EraseBindings(threadId);
  record->stopping.store(true, std::memory_order_release);
  return ThreadRecordRef::Share(record);
}

ThreadRecordRef TakeStoppedWorkerEntry(DWORD threadId, const ThreadRecord* record) {
  CriticalSectionGuard guard(*ContextLock);
  auto entry = ThreadTable->find(threadId);
  if (entry == ThreadTable->end() || entry->second != record) return ThreadRecordRef();
  ThreadRecord* taken = entry->second;
  ThreadTable->erase(entry);
  return ThreadRecordRef::Adopt(taken);
}

ThreadRecordRef NextStoppingWorker(DWORD after) {
  CriticalSectionGuard guard(*ContextLock);
  for (auto entry = ThreadTable->upper_bound(after); entry != ThreadTable->end(); ++entry) {
    if (entry->second->stopping.load(std::memory_order_acquire)) return ThreadRecordRef::Share(entry->second);
  }
  return ThreadRecordRef();
}

bool BindInstance(uint32_t instance, DWORD threadId) {
  if (instance == 0 || threadId == 0) return false;
  const ThreadStamp stamp =
      threadId == ::GetCurrentThreadId() ? CurrentThreadStamp() : ThreadStampOf(threadId);
  InstanceBinding existing;
  {
    CriticalSectionGuard guard(*ContextLock);
    auto entry = InstanceTable->find(instance);
    if (entry == InstanceTable->end()) {
      const bool added = AddKeepingExisting(*InstanceTable, instance,
                                            InstanceBinding{threadId, stamp, Find(*WindowTable, threadId)});
      BindingCount.store(InstanceTable->size(), std::memory_order_release);
      return added;
    }
    existing = entry->second;
  }
  // A binding is never changed while its thread runs; one left by a thread
  // that ended (and was not seen ending) gives way.
  if (existing.stamp == kNoThread || BoundThreadRuns(existing)) return false;
  CriticalSectionGuard guard(*ContextLock);
  auto entry = InstanceTable->find(instance);
  if (entry != InstanceTable->end() && !SameBinding(entry->second, existing))
    return false;  // bound meanwhile
  if (entry == InstanceTable->end()) {
    const bool added = AddKeepingExisting(*InstanceTable, instance,
                                          InstanceBinding{threadId, stamp, Find(*WindowTable, threadId)});
    BindingCount.store(InstanceTable->size(), std::memory_order_release);
    return added;
  }
  entry->second = InstanceBinding{threadId, stamp, Find(*WindowTable, threadId)};
  return true;
}

HWND LookupInstanceWindow(uint32_t instance) {
  InstanceBinding binding;
  HWND window = nullptr;
  {
    CriticalSectionGuard guard(*ContextLock);
    auto entry = InstanceTable->find(instance);
    if (entry == InstanceTable->end()) return nullptr;
    binding = entry->second;
    window = Find(*WindowTable, binding.threadId);
  }
  if (window == nullptr) return nullptr;
  // The context it was bound to; window handles are not reused for a later one.
  if (window == binding.window) return window;
  // Another context under the id since: the same thread's (a main context made
  // again), or a later thread's, which it must never reach.
  return BoundThreadRuns(binding) ? window : nullptr;
}

void ForgetEndingThreadBindings() {
  if (BindingCount.load(std::memory_order_acquire) == 0) return;
  CriticalSectionGuard guard(*ContextLock);
  EraseBindings(::GetCurrentThreadId());
}

void DestroyContextTables() {
  ThreadTable.Destroy();
  InstanceTable.Destroy();
  WindowTable.Destroy();
  ContextLock.Destroy();
}

}  // namespace vantor
