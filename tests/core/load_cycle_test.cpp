// Loading and unloading the library with no other call: each cycle must give
// back every handle and all but a trace of the memory that loading took.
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

// Committed private memory, summed over the address space: heaps grow by it,
// and not every system reports it in the process memory counters.
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region;
  while (::VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

bool LoadAndUnload() {
  HMODULE module = ::LoadLibraryA(kLibraryName);
  if (module == nullptr) return false;
  return ::FreeLibrary(module) && ::GetModuleHandleA(kLibraryName) == nullptr;
}

TEST(LoadCycles, AddNoHandlesAndUnderAQuarterMegabyte) {
  for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_TRUE(LoadAndUnload()) << "error " << ::GetLastError();
  const DWORD handlesBefore = HandleCount();
  const SIZE_T bytesBefore = PrivateBytes();
  ASSERT_NE(handlesBefore, 0u);
  ASSERT_NE(bytesBefore, 0u);
  for (int i = 0; i < kCycles; ++i) ASSERT_TRUE(LoadAndUnload()) << "cycle " << i;
  EXPECT_LE(HandleCount(), handlesBefore);
  const SIZE_T bytesAfter = PrivateBytes();
  EXPECT_LT(bytesAfter > bytesBefore ? bytesAfter - bytesBefore : 0, kMemoryAllowance)
      << "before " << bytesBefore << ", after " << bytesAfter;
}

}  // namespace
