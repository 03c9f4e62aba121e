// One counted reference to a record that several owners share; the last one
// to go frees the record. The record counts its references in an atomic
// member `references`, which a new record starts at 1 (its creator's).
// Platform-neutral, so that the engine's read cache counts its copies with it
// too.
#pragma once

#include <atomic>
#include <memory>

namespace vantor {

// `Free` frees a record whose last reference went (delete by default).
template <typename Record, typename Free = std::default_delete<Record>>
class CountedRef {
 public:
  CountedRef() = default;
  // Takes over a reference that is already counted: a new record's, or one
  // that a holder of a plain pointer gives back.
  static CountedRef Adopt(Record* record) { return CountedRef(record); }
  // Counts a new reference to a record that another one keeps alive meanwhile.
  static CountedRef Share(Record* record) {
    if (record != nullptr) record->references.fetch_add(1, std::memory_order_relaxed);
    return CountedRef(record);
  }

  CountedRef(CountedRef&& other) noexcept : record_(other.Release()) {}
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this != &other) {
      Reset();
      record_ = other.Release();
    }
    return *this;
  }
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;
  ~CountedRef() { Reset(); }

  Record* Get() const { return record_; }
  Record* operator->() const { return record_; }
  Record& operator*() const { return *record_; }
  explicit operator bool() const { return record_ != nullptr; }

  // Hands the reference, still counted, to a holder that keeps it as a plain
  // pointer (a table, a thread's start parameter); discarding it would leak
  // the record.
  [[nodiscard]] Record* Release() {
    Record* record = record_;
    record_ = nullptr;
    return record;
  }
  // Drops this reference; the last one frees the record.
  void Reset() {
    Record* record = Release();
    if (record != nullptr && record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) Free()(record);
  }

 private:
  explicit CountedRef(Record* record) : record_(record) {}

  Record* record_ = nullptr;
};

}  // namespace vantor
