// Owners of Windows handles: a traits type per kind of handle for the owner
// template (core/scoped_resource.h), which says what "none" is and how the
// system closes one.
#pragma once

#include <windows.h>

#include "core/scoped_resource.h"

namespace vantor {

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

struct MappedViewTraits {
  using Value = void*;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value view) { return view != nullptr; }
  static void Close(Value view) { ::UnmapViewOfFile(view); }
};

using ScopedHandle = ScopedResource<KernelHandleTraits>;
using ScopedRegKey = ScopedResource<RegKeyTraits>;
using ScopedFindHandle = ScopedResource<FindHandleTraits>;
using ScopedModule = ScopedResource<ModuleTraits>;
using ScopedHook = ScopedResource<HookTraits>;
using ScopedMappedView = ScopedResource<MappedViewTraits>;

}  // namespace vantor
