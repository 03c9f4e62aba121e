// A context's hidden window of the class "ZEBSERVICE": the thread's mailbox
// for ordinary messages (handed to its MessageHandler) and marshalled calls.
#pragma once

#include <windows.h>

#include <atomic>

#include "context/call_record.h"
#include "exports/vantor.h"

namespace vantor {

constexpr char kContextClassName[] = "ZEBSERVICE";

using MessageHandler = VantorMessageHandler;

// Owns one context window. Create and Destroy run on the owning thread
// (Destroy also anywhere once the window is gone with its thread); Handle and
// AttachHandler may be called from any thread. A window still held
// when the object goes is destroyed if the object goes on the window's own
// thread, the only one that can destroy it; elsewhere it is left to its thread.
class ContextWindow {
 public:
  ContextWindow() = default;
  ~ContextWindow();
  ContextWindow(const ContextWindow&) = delete;
  ContextWindow& operator=(const ContextWindow&) = delete;

  // The new window, or 0. A failed Create leaves the class use count as it was.
  HWND Create(HINSTANCE module);
  // Destroys the window and takes the calls still queued for it, whose
  // discards run when the result goes: a caller holding a lock keeps it
  // until the lock is released. Nothing when there is no window.
  DiscardedCalls Destroy(HINSTANCE module);
  HWND Handle() const { return hwnd_.load(std::memory_order_acquire); }
  // True when this handler is now attached; false when one already was.
  bool AttachHandler(MessageHandler handler);
  LRESULT CallHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
  // For a window whose thread holds no reference on the module (the main
  // context's): every call run on it holds the module until it has returned.
  // Set before Create.
  void HoldModuleForCalls() { holdsModuleForCalls_ = true; }
  bool HoldsModuleForCalls() const { return holdsModuleForCalls_; }

 private:
  std::atomic<HWND> hwnd_{nullptr};
  HINSTANCE module_ = nullptr;  // the module the window's class was registered for
  std::atomic<MessageHandler> handler_{nullptr};
  bool holdsModuleForCalls_ = false;
};

// On an unload only: frees the lock of the window class's use count.
void DestroyWindowClassLock();

}  // namespace vantor
