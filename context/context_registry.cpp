#include "context/context_registry.h"

#include <map>
#include <new>

#include "core/critical_section.h"

namespace vantor {
namespace {

// Constructed at load, before any export can run (see core/lifecycle.cpp for
// the main context's own globals).
std::map<DWORD, ThreadRecord*> ThreadTable;
CriticalSection ContextLock;
std::map<uint32_t, DWORD> InstanceTable;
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
  if (entry != WindowTable.end() && entry->second == window) WindowTable.erase(entry);
}

bool AddWorkerEntries(DWORD threadId, ThreadRecord* record, HWND window) {
  if (threadId == 0 || record == nullptr) return false;
  CriticalSectionGuard guard(ContextLock);
  if (ThreadTable.count(threadId) != 0) return false;
  if (!AddKeepingExisting(ThreadTable, threadId, record)) return false;
  if (window != nullptr && !AddKeepingExisting(WindowTable, threadId, window)) {
    ThreadTable.erase(threadId);
    return false;
  }
  return true;
}

ThreadRecord* TakeWorkerEntries(DWORD threadId) {
  CriticalSectionGuard guard(ContextLock);
  auto entry = ThreadTable.find(threadId);
  if (entry == ThreadTable.end()) return nullptr;
  ThreadRecord* record = entry->second;
  ThreadTable.erase(entry);
  WindowTable.erase(threadId);
  return record;
}

bool BindInstance(uint32_t instance, DWORD threadId) {
  if (instance == 0 || threadId == 0) return false;
  CriticalSectionGuard guard(ContextLock);
  if (InstanceTable.count(instance) != 0) return false;
  return AddKeepingExisting(InstanceTable, instance, threadId);
}

HWND LookupInstanceWindow(uint32_t instance) {
  CriticalSectionGuard guard(ContextLock);
  const DWORD threadId = Find(InstanceTable, instance);
  return threadId == 0 ? nullptr : Find(WindowTable, threadId);
}

}  // namespace vantor
