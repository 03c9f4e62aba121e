// A worker's record, shared by its creator, the worker thread and the
// ThreadTable, and the counted reference that owns it.
#pragma once

#include <windows.h>

#include <atomic>

#include "context/context_window.h"
#include "core/scoped_handle.h"

namespace vantor {

enum class WorkerStart : LONG {
  kStarting,   // the worker is still making its window
  kRunning,    // the worker committed; the creator takes it
  kAbandoned,  // the creator gave up; the worker takes its window down and ends
};

// Shared by the creator, the worker and the destroyer. The worker holds a
// reference until it ends, the ThreadTable entry another; whoever drops the
// last one frees it, so a worker that signals late, outlives the stop wait or
// stopped itself never touches a released record. The thread handle closes
// with the record, so that every destroy may wait on it.
struct ThreadRecord {
  ScopedHandle startEvent;  // open only while the creator waits for the worker
  HINSTANCE module = nullptr;
  ScopedHandle thread;
  DWORD threadId = 0;
  MessageHandler handler = nullptr;  // attached by the worker before its window exists
  HWND window = nullptr;             // the worker's window, set before it commits
  std::atomic<WorkerStart> start{WorkerStart::kStarting};
  std::atomic<bool> stopRequested{false};  // set on the worker by the stop it was sent, in queue order
  // Set by the first destroy: the ThreadTable entry stays until the thread
  // has ended, for every destroy to wait on, and the worker takes it out as it
  // ends if no destroy is left to.
  std::atomic<bool> stopping{false};
  std::atomic<bool> priorityRaised{false};
  std::atomic<int> priorityBeforeStop{THREAD_PRIORITY_NORMAL};  // written once, by the destroy that raised it
  std::atomic<LONG> references{1};  // a new record: the one reference of its creator
};

// One counted reference to a ThreadRecord; the last one frees the record.
class ThreadRecordRef {
 public:
  ThreadRecordRef() = default;
  // Takes over a reference that is already counted: a new record's, or one
  // that the ThreadTable or a thread's start gives back.
  static ThreadRecordRef Adopt(ThreadRecord* record) { return ThreadRecordRef(record); }
  // Counts a new reference to a record that another one keeps alive meanwhile.
  static ThreadRecordRef Share(ThreadRecord* record) {
    if (record != nullptr) record->references.fetch_add(1, std::memory_order_relaxed);
    return ThreadRecordRef(record);
  }

  ThreadRecordRef(ThreadRecordRef&& other) noexcept : record_(other.Leak()) {}
  ThreadRecordRef& operator=(ThreadRecordRef&& other) noexcept {
    if (this != &other) {
      Reset();
      record_ = other.Leak();
    }
    return *this;
  }
  ThreadRecordRef(const ThreadRecordRef&) = delete;
  ThreadRecordRef& operator=(const ThreadRecordRef&) = delete;
  ~ThreadRecordRef() { Reset(); }

  ThreadRecord* get() const { return record_; }
  ThreadRecord* operator->() const { return record_; }
  ThreadRecord& operator*() const { return *record_; }
  explicit operator bool() const { return record_ != nullptr; }

  // Hands the reference to a holder that keeps it as a plain pointer (the
  // ThreadTable, the worker thread's start parameter), still counted.
  ThreadRecord* Leak() {
    ThreadRecord* record = record_;
    record_ = nullptr;
    return record;
  }
  void Reset() {
    ThreadRecord* record = Leak();
    if (record != nullptr && record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
  }

 private:
  explicit ThreadRecordRef(ThreadRecord* record) : record_(record) {}

  ThreadRecord* record_ = nullptr;
};

}  // namespace vantor
