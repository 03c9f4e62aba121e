// The one move-only owner template for every kind of system handle: a
// traits type per kind says what "none" is and how one is closed. Platform-
// neutral, so that the engine's portable files own their handles with it too.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#endif

namespace vantor {

// Keeps the calling thread's last error (errno off Windows) across a close,
// so that a creation's failure is still there for its caller to read.
class LastErrorKeeper {
 public:
#if defined(_WIN32)
  LastErrorKeeper() : error_(::GetLastError()) {}
  ~LastErrorKeeper() { ::SetLastError(error_); }
#else
  LastErrorKeeper() : error_(errno) {}
  ~LastErrorKeeper() { errno = error_; }
#endif
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
#if defined(_WIN32)
  DWORD error_;
#else
  int error_;
#endif
};

template <typename Traits>
class ScopedResource {
 public:
  using Value = typename Traits::Value;

  ScopedResource() = default;
  explicit ScopedResource(Value value) : value_(value) {}
  ~ScopedResource() { Close(); }

  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.Release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  static bool IsHandleValid(Value value) { return Traits::IsValid(value); }
  bool IsValid() const { return Traits::IsValid(value_); }
  Value Get() const { return value_; }

  // For a creation function that writes the handle through a pointer.
  Value* Receive() {
    Close();
    return &value_;
  }
  // Hands the value to a new owner; discarding it would leak the handle.
  [[nodiscard]] Value Release() {
    const Value value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  // Takes `value` in place of the one held, which is closed. The last error
  // is left as it was, as a creation call that gave `value` set it.
  void Reset(Value value = Traits::Invalid()) {
    const LastErrorKeeper keeper;
    Close();
    value_ = value;
  }
  void Close() {
    if (IsValid()) Traits::Close(value_);
    value_ = Traits::Invalid();
  }

 private:
  Value value_ = Traits::Invalid();
};

}  // namespace vantor
