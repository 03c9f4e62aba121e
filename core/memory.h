// Memory for callers: zero-filled moveable global memory that stays locked
// for its whole life, found again from its pointer.
#pragma once

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

// A new zero-filled block of `size` bytes, locked; null when none was made.
void* AllocateMemory(uint32_t size);
// The block resized, locked again; null when it is unchanged (no memory, size
// 0, or a pointer that names no block).
void* ReAllocateMemory(void* pointer, uint32_t size);
// Frees a block of AllocateMemory; VANTOR_ERROR when the pointer names none.
VantorResult FreeMemory(void* pointer);
// 1 when `size` bytes at `pointer` cannot be written (null included), else 0.
uint32_t IsBadWritePointer(void* pointer, uint32_t size);

}  // namespace vantor
