// Memory: zero-filled moveable global memory that stays locked for its whole
// life. The caller holds the locked pointer; the handle is found again from it
// with GlobalHandle.
#include "core/memory.h"

namespace vantor {
namespace {

constexpr UINT kAllocFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;  // 0x42
constexpr UINT kReAllocFlags = GMEM_MOVEABLE;                // 2

}  // namespace

void* AllocateMemory(uint32_t size) {
  HGLOBAL block = ::GlobalAlloc(kAllocFlags, size);
  if (block == nullptr) return nullptr;
  void* pointer = ::GlobalLock(block);
  // A moveable block of size 0 is born discarded and cannot be locked; the
  // caller could never free it, so it is not kept.
  if (pointer == nullptr) ::GlobalFree(block);
  return pointer;
}

void* ReAllocateMemory(void* pointer, uint32_t size) {
  HGLOBAL block = ::GlobalHandle(pointer);
  if (block == nullptr) return nullptr;
  // Resizing an unlocked moveable block to 0 discards it: the caller's pointer
  // would dangle and the handle could no longer be found to free it. Null
  // always means the block is unchanged.
  if (size == 0) return nullptr;
  ::GlobalUnlock(block);
  HGLOBAL resized = ::GlobalReAlloc(block, size, kReAllocFlags);
  if (resized == nullptr) {
    // The block is unchanged: lock it again so that the caller's pointer and a
    // later VantorMemFree stay valid.
    ::GlobalLock(block);
    return nullptr;
  }
  return ::GlobalLock(resized);
}

VantorResult FreeMemory(void* pointer) {
  HGLOBAL block = ::GlobalHandle(pointer);
  if (block == nullptr) return VANTOR_ERROR;
  ::GlobalUnlock(block);
  ::GlobalFree(block);
  return VANTOR_OK;
}

uint32_t IsBadWritePointer(void* pointer, uint32_t size) {
  if (pointer == nullptr) return 1;
  return ::IsBadWritePtr(pointer, size) ? 1 : 0;
}

}  // namespace vantor
