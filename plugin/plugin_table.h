// PlugInTable: the modules loaded by VantorLoadPlugIn. Slots 1 to 255 each
// hold one module or nothing; a plug-in handle is a slot number, and slot 0 is
// never used.
#pragma once

#include <windows.h>

#include <stdint.h>

namespace vantor {

constexpr uint32_t kPlugInSlotCount = 256;
constexpr uint32_t kPlugInHandleNone = 0;
constexpr uint32_t kPlugInHandleFirst = 1;
constexpr uint32_t kPlugInHandleLast = kPlugInSlotCount - 1;

// Puts the module into the free slot with the lowest number and gives that
// number; kPlugInHandleNone when every slot is taken.
uint32_t ClaimPlugInSlot(HMODULE module);

// Frees the slot and gives the module it held; null when the slot was free or
// the number is not 1 to 255.
HMODULE ReleasePlugInSlot(uint32_t handle);

// Start-up: all 256 slots become free. The modules they named stay loaded.
void EmptyPlugInTable();

// The modules a shut-down took out of the table, in slot order.
struct HeldPlugIns {
  HMODULE modules[kPlugInHandleLast] = {};
  uint32_t count = 0;
};

// Shut-down, under its lock: frees every slot and gives the modules they held,
// to be unloaded once the calls they may have queued are discarded.
HeldPlugIns TakeHeldPlugIns();
// Unloads the modules, in slot order.
void FreePlugIns(const HeldPlugIns& plugIns);

// Shut-down: unloads the module of each slot that holds one, in slot order,
// and frees the slot.
void FreeHeldPlugIns();

}  // namespace vantor
