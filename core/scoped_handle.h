// Move-only owners of kernel and registry handles.
#pragma once

#include <windows.h>

namespace vantor {

// Owns a kernel handle. NULL and INVALID_HANDLE_VALUE both mean "none", since
// different creation functions report failure with one or the other.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Close(); }

  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  static bool IsHandleValid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  bool IsValid() const { return IsHandleValid(handle_); }
  HANDLE Get() const { return handle_; }

  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Reset(HANDLE handle = nullptr) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (IsValid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Owns a registry key that the system opened, and closes it.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  explicit ScopedRegKey(HKEY key) : key_(key) {}
  ~ScopedRegKey() { Close(); }
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;

  HKEY Get() const { return key_; }
  HKEY* Receive() {
    Close();
    return &key_;
  }
  // Closes the key and gives the system's result (ERROR_SUCCESS when there
  // was nothing to close).
  LONG Close() {
    LONG result = ERROR_SUCCESS;
    if (key_ != nullptr) result = ::RegCloseKey(key_);
    key_ = nullptr;
    return result;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace vantor
