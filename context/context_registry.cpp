#include "context/context_registry.h"

#include <map>
#include <new>

#include "core/critical_section.h"

namespace vantor {
namespace {

// Constructed at load, before any export can run (see context/main_context.h
// for the main context's own globals). Each entry holds one counted
// reference to its record.
std::map<DWORD, ThreadRecord*> ThreadTable;
CriticalSection ContextLock;
// A binding remembers the context window its thread had when it was made (0 for
// a thread without one), so that it can never name a later context.
struct InstanceBinding {
  DWORD threadId;
  HWND window;
};
std::map<uint32_t, InstanceBinding> InstanceTable;
std::map<DWORD, HWND> WindowTable;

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

// Under ContextLock: drops the bindings made to the context threadId -> window.
void EraseBindings(DWORD threadId, HWND window) {
  for (auto entry = InstanceTable.begin(); entry != InstanceTable.end();) {
    const InstanceBinding& binding = entry->second;
    if (binding.threadId == threadId && (binding.window == window || binding.window == nullptr)) {
      entry = InstanceTable.erase(entry);
    } else {
      ++entry;
    }
  }
}

// Under ContextLock: removes the thread's WindowTable entry and its bindings.
void EraseContext(DWORD threadId) {
  auto window = WindowTable.find(threadId);
  if (window == WindowTable.end()) return;
  EraseBindings(threadId, window->second);
  WindowTable.erase(window);
}

}  // namespace

HWND LookupWindow(DWORD threadId) {
  CriticalSectionGuard guard(ContextLock);
  return Find(WindowTable, threadId);
}

bool AddWindowEntry(DWORD threadId, HWND window) {
  if (threadId == 0 || window == nullptr) return false;
  CriticalSectionGuard guard(ContextLock);
  return AddKeepingExisting(WindowTable, threadId, window);
}

void RemoveWindowEntry(DWORD threadId, HWND window) {
  CriticalSectionGuard guard(ContextLock);
  auto entry = WindowTable.find(threadId);
  if (entry != WindowTable.end() && entry->second == window) EraseContext(threadId);
}

bool AddWorkerEntries(DWORD threadId, ThreadRecordRef& record, HWND window) {
  if (threadId == 0 || !record) return false;
  CriticalSectionGuard guard(ContextLock);
  if (ThreadTable.count(threadId) != 0) return false;
  if (!AddKeepingExisting(ThreadTable, threadId, record.Get())) return false;
  if (window != nullptr && !AddKeepingExisting(WindowTable, threadId, window)) {
    ThreadTable.erase(threadId);
    return false;
  }
  static_cast<void>(record.Release());  // the entry's reference now
  return true;
}

ThreadRecordRef TakeWorkerEntries(DWORD threadId) {
  CriticalSectionGuard guard(ContextLock);
  auto entry = ThreadTable.find(threadId);
  if (entry == ThreadTable.end()) return ThreadRecordRef();
  ThreadRecord* record = entry->second;
  ThreadTable.erase(entry);
  EraseContext(threadId);
  return ThreadRecordRef::Adopt(record);
}

ThreadRecord* DetachWorkerContext(DWORD threadId) {
  CriticalSectionGuard guard(ContextLock);
  ThreadRecord* record = Find(ThreadTable, threadId);
  if (record != nullptr) EraseContext(threadId);
  return record;
}

ThreadRecordRef TakeStoppedWorkerEntry(DWORD threadId, const ThreadRecord* record) {
  CriticalSectionGuard guard(ContextLock);
  auto entry = ThreadTable.find(threadId);
  if (entry == ThreadTable.end() || entry->second != record) return ThreadRecordRef();
  ThreadRecord* taken = entry->second;
  ThreadTable.erase(entry);
  return ThreadRecordRef::Adopt(taken);
}

bool BindInstance(uint32_t instance, DWORD threadId) {
  if (instance == 0 || threadId == 0) return false;
  CriticalSectionGuard guard(ContextLock);
  if (InstanceTable.count(instance) != 0) return false;
  return AddKeepingExisting(InstanceTable, instance, InstanceBinding{threadId, Find(WindowTable, threadId)});
}

HWND LookupInstanceWindow(uint32_t instance) {
  CriticalSectionGuard guard(ContextLock);
  auto binding = InstanceTable.find(instance);
  if (binding == InstanceTable.end()) return nullptr;
  HWND window = Find(WindowTable, binding->second.threadId);
  if (binding->second.window != nullptr && binding->second.window != window) return nullptr;
  return window;
}

}  // namespace vantor
