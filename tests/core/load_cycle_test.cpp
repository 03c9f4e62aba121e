// Loading and unloading the library with no other call: each cycle must give
// back the handles and all but a trace of the memory that loading took.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr char kLibraryName[] = "Vantor.dll";
constexpr int kWarmUpCycles = 10;  // the loader's own first-use allocations
constexpr int kCycles = 1000;
constexpr SIZE_T kMemoryAllowance = 256 * 1024;

constexpr ULONG_PTR kHandleStep = 4;
constexpr ULONG_PTR kHandleProbeLimit = 0x40000;

// Counts the open kernel handles by probing each value: not every system
// reports a process's handle count.
DWORD HandleCount() {
  DWORD count = 0;
  for (ULONG_PTR value = kHandleStep; value < kHandleProbeLimit; value += kHandleStep) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

constexpr DWORD kMaxHeaps = 256;

// Bytes in use on every heap of the process: the library's runtime allocates
// from the C runtime's heap, the system from its own.
SIZE_T HeapBytesInUse() {
  HANDLE heaps[kMaxHeaps];
  const DWORD count = ::GetProcessHeaps(kMaxHeaps, heaps);
  SIZE_T used = 0;
  for (DWORD i = 0; i < count && i < kMaxHeaps; ++i) {
    if (!::HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) used += entry.cbData;
    }
    ::HeapUnlock(heaps[i]);
  }
  return used;
}

bool LoadAndUnload() {
  HMODULE module = ::LoadLibraryA(kLibraryName);
  if (module == nullptr) return false;
  return ::FreeLibrary(module) && ::GetModuleHandleA(kLibraryName) == nullptr;
}

TEST(LoadCycles, KeepNoHandleAndUnderAQuarterMegabyte) {
  for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(LoadAndUnload()) << "error " << ::GetLastError();
  const DWORD handlesBefore = HandleCount();
  const SIZE_T bytesBefore = HeapBytesInUse();
  ASSERT_NE(handlesBefore, 0u);
  ASSERT_NE(bytesBefore, 0u);
  for (int i = 0; i < kCycles; ++i) ASSERT_TRUE(LoadAndUnload()) << "cycle " << i;
  EXPECT_LE(HandleCount(), handlesBefore);
  const SIZE_T bytesAfter = HeapBytesInUse();
  EXPECT_LT(bytesAfter > bytesBefore ? bytesAfter - bytesBefore : 0, kMemoryAllowance)
      << "before " << bytesBefore << ", after " << bytesAfter;
}

}  // namespace
