// Helpers of the C++ layer's tests: a closure whose life the test can watch,
// and waiting on the test thread while it dispatches its messages.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <memory>

#include "exports/vantor.hpp"
#include "tests/context/context_test_support.h"

namespace layer_test {

using context_test::PumpPending;
using context_test::PumpUntil;

inline uint32_t ThisThread() { return static_cast<uint32_t>(::GetCurrentThreadId()); }

// What a watched closure saw: how often it ran, where, and where it died.
struct Watch {
  std::atomic<int> runs{0};
  std::atomic<uint32_t> ranOn{0};
  std::atomic<int> destroyed{0};
  std::atomic<uint32_t> destroyedOn{0};
};

// A closure that holds a shared token (its use count shows whether the
// closure still lives) and reports to a Watch. Only the last of its copies
// and moves reports its destruction.
class Watched {
 public:
  Watched(std::shared_ptr<int> token, std::shared_ptr<Watch> watch)
      : token_(std::move(token)), watch_(std::move(watch)) {}
  Watched(Watched&& other) noexcept = default;
  Watched(const Watched&) = delete;
  ~Watched() {
    if (watch_ == nullptr) return;
    watch_->destroyedOn = ThisThread();
    ++watch_->destroyed;
  }
  void operator()() const {
    watch_->ranOn = ThisThread();
    ++watch_->runs;
  }

 private:
  std::shared_ptr<int> token_;
  std::shared_ptr<Watch> watch_;
};

// A manual-reset event the test waits for while dispatching.
class Signal {
 public:
  Signal() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Signal() { ::CloseHandle(event_); }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Set() { ::SetEvent(event_); }
  bool IsSet() const { return ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
  bool Wait() const { return ::WaitForSingleObject(event_, context_test::kPumpTimeoutMs) == WAIT_OBJECT_0; }
  bool PumpUntilSet() const {
    return PumpUntil([this] { return IsSet(); });
  }

 private:
  HANDLE event_;
};

}  // namespace layer_test
