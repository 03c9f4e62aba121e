#include "profile/engine/read/scan_window.h"

#include <atomic>

namespace vantor {
namespace {

char largeWindow[kLargeScanWindowSize];
std::atomic<bool> largeWindowHeld{false};

}  // namespace

LargeScanWindow::LargeScanWindow() {
  if (!largeWindowHeld.exchange(true, std::memory_order_acquire)) data_ = largeWindow;
}

LargeScanWindow::~LargeScanWindow() {
  if (data_ != nullptr) largeWindowHeld.store(false, std::memory_order_release);
}

}  // namespace vantor
