#include "plugin/plugin_table.h"

#include "core/scoped_handle.h"

namespace vantor {

namespace {

// Slots are claimed by compare-and-exchange and released by exchange, so
// loads and frees on several threads never claim one slot twice or lose one,
// and the table needs no lock.
PVOID volatile PlugInTable[kPlugInSlotCount];

}  // namespace

uint32_t ClaimPlugInSlot(HMODULE module) {
  for (uint32_t slot = kPlugInHandleFirst; slot <= kPlugInHandleLast; ++slot) {
    // The plain read skips taken slots without a locked operation.
    if (PlugInTable[slot] == nullptr &&
        ::InterlockedCompareExchangePointer(&PlugInTable[slot], module, nullptr) == nullptr) {
      return slot;
    }
  }
  return kPlugInHandleNone;
}

HMODULE ReleasePlugInSlot(uint32_t handle) {
  if (handle < kPlugInHandleFirst || handle > kPlugInHandleLast) return nullptr;
  return static_cast<HMODULE>(::InterlockedExchangePointer(&PlugInTable[handle], nullptr));
}

void EmptyPlugInTable() {
  for (PVOID volatile& slot : PlugInTable) ::InterlockedExchangePointer(&slot, nullptr);
}

HeldPlugIns TakeHeldPlugIns() {
  HeldPlugIns held;
  for (uint32_t slot = kPlugInHandleFirst; slot <= kPlugInHandleLast; ++slot) {
    if (HMODULE module = ReleasePlugInSlot(slot)) held.modules[held.count++] = module;
  }
  return held;
}

void FreePlugIns(const HeldPlugIns& plugIns) {
  for (uint32_t i = 0; i < plugIns.count; ++i) ScopedModule(plugIns.modules[i]).Close();
}

void FreeHeldPlugIns() { FreePlugIns(TakeHeldPlugIns()); }

}  // namespace vantor
