// Move-only owners of system handles: one template, and a traits type per
// kind of handle that says what "none" is and how the system closes one.
#pragma once

#include <windows.h>

namespace vantor {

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
  Value Release() {
    const Value value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  void Reset(Value value = Traits::Invalid()) {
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

// NULL and INVALID_HANDLE_VALUE both mean "none", since different creation
// functions report failure with one or the other.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(Value handle) { ::CloseHandle(handle); }
};

struct RegKeyTraits {
  using Value = HKEY;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value key) { return key != nullptr; }
  // The system's result, which the registry export passes on.
  static LONG Close(Value key) { return ::RegCloseKey(key); }
};

struct FindHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Value handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static BOOL Close(Value handle) { return ::FindClose(handle); }
};

struct ModuleTraits {
  using Value = HMODULE;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value module) { return module != nullptr; }
  static void Close(Value module) { ::FreeLibrary(module); }
};

struct HookTraits {
  using Value = HHOOK;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value hook) { return hook != nullptr; }
  static void Close(Value hook) { ::UnhookWindowsHookEx(hook); }
};

struct WindowTraits {
  using Value = HWND;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value window) { return window != nullptr; }
  // The system's result: only the owner thread can destroy a window.
  static BOOL Close(Value window) { return ::DestroyWindow(window); }
};

using ScopedHandle = ScopedResource<KernelHandleTraits>;
using ScopedRegKey = ScopedResource<RegKeyTraits>;
using ScopedFindHandle = ScopedResource<FindHandleTraits>;
using ScopedModule = ScopedResource<ModuleTraits>;
using ScopedHook = ScopedResource<HookTraits>;

}  // namespace vantor
