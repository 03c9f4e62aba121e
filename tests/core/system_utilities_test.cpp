// Memory, locks, registry, version, tick count and sleep through the exports.
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/system.h"
#include "exports/vantor.h"

namespace {

// ---- Memory ---------------------------------------------------------------

TEST(Memory, AllocReturnsZeroFilledBlockWhateverTheFirstArgument) {
  for (uint32_t first : {0u, 1u, 0xFFFFFFFFu}) {
    auto* block = static_cast<uint8_t*>(VantorMemAlloc(first, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
  }
}

TEST(Memory, BlockIsMoveableGlobalMemoryThatStaysLocked) {
  void* block = VantorMemAlloc(0, 16);
  ASSERT_NE(block, nullptr);
  HGLOBAL handle = ::GlobalHandle(block);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle, static_cast<HGLOBAL>(block)) << "a fixed block's handle is its pointer";
  EXPECT_EQ(::GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
}

TEST(Memory, ReAllocKeepsContentAndLeavesBlockLocked) {
  auto* block = static_cast<uint8_t*>(VantorMemAlloc(0, 16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i + 1);
  auto* grown = static_cast<uint8_t*>(VantorMemReAlloc(block, 32));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1) << "byte " << i;
  grown[31] = 0xAB;  // the whole new size is writable
  EXPECT_EQ(::GlobalFlags(::GlobalHandle(grown)) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(VantorMemFree(grown), VANTOR_OK);
}

TEST(Memory, FailedReAllocLeavesTheOldBlockUsableAndLocked) {
  auto* block = static_cast<uint8_t*>(VantorMemAlloc(0, 16));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 16);
  EXPECT_EQ(VantorMemReAlloc(block, 0xFFFFFFF0u), nullptr);
  HGLOBAL handle = ::GlobalHandle(block);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(::GlobalLock(handle), block) << "the block must not have moved";
  ::GlobalUnlock(handle);
  EXPECT_EQ(::GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u) << "the block must be locked again";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x5A);
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
}

TEST(Memory, ReAllocAndFreeRefuseNull) {
  EXPECT_EQ(VantorMemReAlloc(nullptr, 16), nullptr);
  EXPECT_EQ(VantorMemFree(nullptr), VANTOR_ERROR);
}

TEST(Memory, IsBadWritePtr) {
  uint32_t writable = 0;
  EXPECT_EQ(VantorIsBadWritePtr(nullptr, 0), 1u);
  EXPECT_EQ(VantorIsBadWritePtr(nullptr, 4), 1u);
  EXPECT_EQ(VantorIsBadWritePtr(&writable, sizeof writable), 0u);
  // Code pages are not writable.
  EXPECT_EQ(VantorIsBadWritePtr(reinterpret_cast<void*>(&VantorGetTickCount), 4), 1u);
}

// ---- Locks ----------------------------------------------------------------

TEST(Locks, NullHandleIsIgnored) {
  VantorCSEnter(nullptr);
  VantorCSLeave(nullptr);
  VantorCSDelete(nullptr);
  SUCCEED() << "none of them touched a null lock";
}

TEST(Locks, LockIsRecursiveAndExcludesOtherThreads) {
  VantorLockHandle lock = nullptr;
  VantorCSCreate(&lock);
  ASSERT_NE(lock, nullptr);
  VantorCSEnter(lock);
  VantorCSEnter(lock);  // recursive for the owner
  bool otherGotIn = true;
  std::thread other([&] {
    otherGotIn = ::TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock)) != FALSE;
    if (otherGotIn) ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
  });
  other.join();
  EXPECT_FALSE(otherGotIn);
  VantorCSLeave(lock);
  VantorCSLeave(lock);
  std::thread after([&] {
    otherGotIn = ::TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock)) != FALSE;
    if (otherGotIn) ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
  });
  after.join();
  EXPECT_TRUE(otherGotIn) << "each enter needs its own leave, and two leaves were made";
  VantorCSDelete(lock);
}

// ---- Registry -------------------------------------------------------------

// The registry is shared by every test process in the prefix and ctest runs
// these cases at once, so each process works on a key of its own.
std::string ProcessTestKey() {
  return "Software\\VantorTests\\Registry-" + std::to_string(::GetCurrentProcessId());
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, testKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    const char text[] = "hello";
    ASSERT_EQ(::RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }
  void TearDown() override { ::RegDeleteKeyA(HKEY_CURRENT_USER, testKey_.c_str()); }

  const std::string testKey_ = ProcessTestKey();
};

TEST_F(Registry, OpenQueryCloseRoundTrip) {
  HKEY key = nullptr;
  ASSERT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, testKey_.c_str(), 0, KEY_READ, &key), VANTOR_OK);
  DWORD type = 0;
  char data[16] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(VantorRegQueryValue(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), VANTOR_OK);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(data, "hello");
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(VantorRegCloseKey(key), VANTOR_OK);
}

TEST_F(Registry, SystemErrorsFoldIntoVantorError) {
  HKEY key = nullptr;
  EXPECT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, "Software\\VantorTests\\Missing", 0, KEY_READ, &key),
            VANTOR_ERROR);
  ASSERT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, testKey_.c_str(), 0, KEY_READ, &key), VANTOR_OK);
  char small[2] = {};
  DWORD size = sizeof small;
  EXPECT_EQ(VantorRegQueryValue(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            VANTOR_ERROR);
  EXPECT_EQ(size, 6u) << "the size the system needs is left for the caller";
  EXPECT_EQ(VantorRegQueryValue(key, "Absent", nullptr, nullptr, nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(VantorRegCloseKey(key), VANTOR_OK);
  EXPECT_EQ(VantorRegCloseKey(reinterpret_cast<HKEY>(0x1234)), VANTOR_ERROR);
}

TEST_F(Registry, GetRegValue) {
  DWORD type = 0;
  char data[16] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(VantorGetRegValue(HKEY_CURRENT_USER, testKey_.c_str(), "Text", &type, reinterpret_cast<BYTE*>(data),
                              &size),
            VANTOR_OK);
  EXPECT_STREQ(data, "hello");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  size = sizeof data;
  EXPECT_EQ(VantorGetRegValue(HKEY_CURRENT_USER, "Software\\VantorTests\\Missing", "Text", &type,
                              reinterpret_cast<BYTE*>(data), &size),
            VANTOR_ERROR);
  EXPECT_EQ(size, sizeof data) << "no query is made for a missing subkey";

  EXPECT_EQ(VantorGetRegValue(HKEY_CURRENT_USER, testKey_.c_str(), "Absent", &type, reinterpret_cast<BYTE*>(data),
                              &size),
            VANTOR_ERROR);
  // The key was closed again: the test key can be deleted now.
  EXPECT_EQ(::RegDeleteKeyA(HKEY_CURRENT_USER, testKey_.c_str()), ERROR_SUCCESS);
}

// ---- System ---------------------------------------------------------------

TEST(System, OsVersionFillsAllThree) {
  uint32_t platform = 77, major = 77, minor = 77;
  ASSERT_EQ(VantorGetOsVersion(&platform, &major, &minor), VANTOR_OK);
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(::GetVersionExA(&info));
  EXPECT_EQ(platform, info.dwPlatformId);
  EXPECT_EQ(major, info.dwMajorVersion);
  EXPECT_EQ(minor, info.dwMinorVersion);
}

TEST(System, OsVersionWithANullPointerWritesNothing) {
  struct Case {
    bool nullPlatform, nullMajor, nullMinor;
  };
  for (Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
    uint32_t platform = 7, major = 8, minor = 9;
    EXPECT_EQ(VantorGetOsVersion(c.nullPlatform ? nullptr : &platform, c.nullMajor ? nullptr : &major,
                                 c.nullMinor ? nullptr : &minor),
              VANTOR_ERROR);
    EXPECT_EQ(platform, 7u);
    EXPECT_EQ(major, 8u);
    EXPECT_EQ(minor, 9u);
  }
}

TEST(System, TickCountIsNeverZero) {
  EXPECT_EQ(vantor::NonZeroTick(0), 1u);
  EXPECT_EQ(vantor::NonZeroTick(1), 1u);
  EXPECT_EQ(vantor::NonZeroTick(0xFFFFFFFFu), 0xFFFFFFFFu);
  const uint32_t before = ::GetTickCount();
  const uint32_t tick = VantorGetTickCount();
  EXPECT_NE(tick, 0u);
  EXPECT_LE(tick - before, 1000u) << "it follows the system counter";
}

TEST(System, SleepOfZeroReturnsAtOnceAndOthersSleep) {
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  for (int i = 0; i < 1000; ++i) VantorSleep(0);
  ::QueryPerformanceCounter(&end);
  const double zeroMs = 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
  EXPECT_LT(zeroMs, 50.0) << "a thousand sleeps of 0 should cost next to nothing";

  ::QueryPerformanceCounter(&start);
  VantorSleep(30);
  ::QueryPerformanceCounter(&end);
  const double sleptMs = 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
  EXPECT_GE(sleptMs, 25.0);
}

TEST(Debug, ExportsDoNothingAndLevelIsZero) {
  EXPECT_EQ(VantorGetDebugLevel(), 0);
  VantorAssert(1, 2, 3);
  VantorDebugSetModuleName(1, 2, 3);
  VantorDebugSetModuleID(1, 2, 3);
  VantorDebugTraceX("%s %d", "x", 1);
  EXPECT_EQ(VantorGetDebugLevel(), 0);
}

}  // namespace
