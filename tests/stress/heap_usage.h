// Bytes in use on the C runtime's heap, which the library's records and the
// test's own allocations share: a stress round that leaks records shows as
// growth here.
#pragma once

#include <malloc.h>
#include <stddef.h>

namespace stress_test {

inline size_t HeapBytesInUse() {
  _HEAPINFO entry = {};
  size_t used = 0;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
}

}  // namespace stress_test
