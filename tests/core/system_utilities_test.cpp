// Memory, locks, registry, version, tick count and sleep through the exports.
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/system.h"
#include "exports/vantor.h"
#include "tests/core/import_patch.h"

namespace {

// The largest size a caller can ask for. A 32-bit process has no room for it;
// an x64 one has, so there the system's refusal of a resize is made by a patch.
constexpr uint32_t kLargestSize = 0xFFFFFFF0u;
#if defined(_WIN64)
constexpr bool kLargestSizeIsServed = true;
HGLOBAL WINAPI RefuseGlobalReAlloc(HGLOBAL, SIZE_T, UINT) {
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}
#else
constexpr bool kLargestSizeIsServed = false;
#endif
// Blocks up to this size are checked byte by byte; larger ones at their ends.
constexpr uint32_t kWhollyCheckedBytes = 1u << 20;

// ---- Memory ---------------------------------------------------------------

TEST(Memory, AllocReturnsZeroFilledBlockWhateverTheFirstArgument) {
  // With all bits set, a first argument passed on as allocation flags would change what kind of
  // block comes back.
  for (uint32_t first : {0u, 1u, 0xFFFFFFFFu}) {
    auto* block = static_cast<uint8_t*>(VantorMemAlloc(first, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
  }
}

// The caller holds a pointer, not a handle, so the block has to stay locked for as long as it is
// in use: an unlocked moveable block may change its address. The one lock counted here is the one
// the allocation took.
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
  // The bytes run from 1 to 16 and none is 0, so content that was lost and replaced by zeros
  // cannot pass for the original.
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i + 1);
  auto* grown = static_cast<uint8_t*>(VantorMemReAlloc(block, 32));
  // From here on only the new pointer is used. The resize may have moved the block, and then the
  // old address is no longer valid.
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
#if defined(_WIN64)
  const vantor::test::ScopedImportPatch refuse(vantor::test::VantorModule(), "KERNEL32.dll", "GlobalReAlloc",
                                               reinterpret_cast<void*>(&RefuseGlobalReAlloc));
  ASSERT_TRUE(refuse.IsActive());
#endif
  EXPECT_EQ(VantorMemReAlloc(block, kLargestSize), nullptr);
  HGLOBAL handle = ::GlobalHandle(block);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(::GlobalLock(handle), block) << "the block must not have moved";
  ::GlobalUnlock(handle);
  EXPECT_EQ(::GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u) << "the block must be locked again";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x5A);
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
}

// Resizing a moveable block to 0 would discard it: the caller's pointer would
// dangle and the handle could no longer be found to free it.
TEST(Memory, ReAllocToZeroFailsAndLeavesTheBlockAsItWas) {
  auto* block = static_cast<uint8_t*>(VantorMemAlloc(0, 16));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x3C, 16);
  EXPECT_EQ(VantorMemReAlloc(block, 0), nullptr);
  HGLOBAL handle = ::GlobalHandle(block);
  ASSERT_NE(handle, nullptr) << "the block was discarded";
  EXPECT_EQ(::GlobalSize(handle), 16u);
  // The mask covers the lock count and the discarded flag together, so the value 1 means one lock
  // and not discarded.
  EXPECT_EQ(::GlobalFlags(handle) & (GMEM_LOCKCOUNT | GMEM_DISCARDED), 1u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x3C) << "byte " << i;
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
}

TEST(Memory, AllocSizes) {
  struct Case {
    uint32_t size;
    bool expectBlock;
  };
  // Size 0 gives a block that cannot be locked, so null; a size the system
  // cannot serve gives null, and one it can is not cut short.
  for (Case c : {Case{0, false}, Case{1, true}, Case{16, true}, Case{4096, true}, Case{1u << 20, true},
                 Case{kLargestSize, kLargestSizeIsServed}}) {
    SCOPED_TRACE(c.size);
    auto* block = static_cast<uint8_t*>(VantorMemAlloc(0, c.size));
    if (!c.expectBlock) {
      EXPECT_EQ(block, nullptr);
      continue;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_GE(::GlobalSize(::GlobalHandle(block)), c.size);
    uint32_t nonZero = 0;
    if (c.size <= kWhollyCheckedBytes) {
      for (uint32_t i = 0; i < c.size; ++i) nonZero += block[i] != 0;
    } else {
      nonZero = (block[0] != 0) + (block[c.size - 1] != 0);
      block[c.size - 1] = 1;  // the whole size is writable
    }
    EXPECT_EQ(nonZero, 0u);
    EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
  }
}

// One pointer lies inside a live block and the other on the stack, and neither is an address that
// VantorMemAlloc returned. Both calls must refuse both pointers, and the real block must keep its
// lock and its content throughout.
TEST(Memory, FreeAndReAllocRefusePointersThatDoNotStartABlock) {
  auto* block = static_cast<uint8_t*>(VantorMemAlloc(0, 16));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x77, 16);
  uint32_t onTheStack = 0;
  for (void* pointer : {static_cast<void*>(block + 4), static_cast<void*>(&onTheStack)}) {
    SCOPED_TRACE(pointer);
    EXPECT_EQ(VantorMemReAlloc(pointer, 32), nullptr);
    EXPECT_EQ(VantorMemFree(pointer), VANTOR_ERROR);
  }
  EXPECT_EQ(::GlobalFlags(::GlobalHandle(block)) & GMEM_LOCKCOUNT, 1u) << "the real block is untouched";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x77) << "byte " << i;
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
}

// This differs from the C runtime, where realloc of null allocates and free of null does nothing:
// here both count as errors.
TEST(Memory, ReAllocAndFreeRefuseNull) {
  EXPECT_EQ(VantorMemReAlloc(nullptr, 16), nullptr);
  EXPECT_EQ(VantorMemFree(nullptr), VANTOR_ERROR);
}

// The result is 1 for memory that cannot be written and 0 for memory that can. Null is bad even
// when no byte is asked about.
TEST(Memory, IsBadWritePtr) {
  uint32_t writable = 0;
  EXPECT_EQ(VantorIsBadWritePtr(nullptr, 0), 1u);
  EXPECT_EQ(VantorIsBadWritePtr(nullptr, 4), 1u);
  EXPECT_EQ(VantorIsBadWritePtr(&writable, sizeof writable), 0u);
  // Code pages are not writable.
  EXPECT_EQ(VantorIsBadWritePtr(reinterpret_cast<void*>(&VantorGetTickCount), 4), 1u);
}

// Pages of every kind, and ranges that run from a writable page into one that
// is not.
TEST(Memory, IsBadWritePtrOverPagesOfEveryKind) {
  SYSTEM_INFO system = {};
  ::GetSystemInfo(&system);
  const uint32_t page = system.dwPageSize;
  constexpr int kPages = 4;  // writable, read-only, no access, reserved only
  // Reserving all four pages at once makes them neighbours, so a range can cross from one kind
  // into the next. With pages of 4096 bytes they start at offsets 0, 4096, 8192 and 12288; the
  // last is not committed below.
  auto* base = static_cast<uint8_t*>(::VirtualAlloc(nullptr, kPages * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  uint8_t* writable = base;
  uint8_t* readOnly = base + page;
  uint8_t* noAccess = base + 2 * page;
  uint8_t* reserved = base + 3 * page;
  ASSERT_NE(::VirtualAlloc(writable, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  ASSERT_NE(::VirtualAlloc(readOnly, page, MEM_COMMIT, PAGE_READONLY), nullptr);
  ASSERT_NE(::VirtualAlloc(noAccess, page, MEM_COMMIT, PAGE_NOACCESS), nullptr);

  struct Case {
    const char* what;
    void* pointer;
    uint32_t size;
    uint32_t expected;
  };
  // The range that starts 4 bytes before the page end and is 8 long covers four writable and four
  // read-only bytes, and one unwritable byte is enough to make it bad. A size of 0 covers no byte,
  // so it passes even on the read-only page; only null is bad at any size.
  const Case cases[] = {
      {"whole writable page", writable, page, 0},
      {"last byte of the writable page", writable + page - 1, 1, 0},
      {"writable, size 0", writable, 0, 0},
      {"writable into read-only", writable + page - 4, 8, 1},
      {"read-only", readOnly, 4, 1},
      {"read-only, size 0", readOnly, 0, 0},
      {"no access", noAccess, 1, 1},
      {"reserved, not committed", reserved, 1, 1},
      {"null, size 0", nullptr, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(VantorIsBadWritePtr(c.pointer, c.size), c.expected) << c.what;
  ::VirtualFree(base, 0, MEM_RELEASE);
}

// ---- Locks ----------------------------------------------------------------

TEST(Locks, NullHandleIsIgnored) {
  // Using a null critical section would end the process with an access violation, so reaching the
  // end of the test is the proof.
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
  // Starts as true, so the false expected below can come only from the attempt on the other
  // thread.
  bool otherGotIn = true;
  std::thread other([&] {
    // The attempt needs a thread of its own, since the owner would simply get in again. It does
    // not wait for the lock, so the join below cannot hang. The cast works because the handle is
    // the address of the critical section.
    otherGotIn = ::TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock)) != FALSE;
    // A critical section must be left by the thread that entered it, so this cannot wait until
    // after the join.
    if (otherGotIn) ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
  });
  // The flag is a plain bool; the join orders the thread's write before the read that follows.
  other.join();
  EXPECT_FALSE(otherGotIn);
  VantorCSLeave(lock);
  VantorCSLeave(lock);
  // The same attempt now has to succeed. With one leave too few the first thread would still own
  // the lock and the flag would stay false.
  std::thread after([&] {
    otherGotIn = ::TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock)) != FALSE;
    if (otherGotIn) ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
  });
  after.join();
  EXPECT_TRUE(otherGotIn) << "each enter needs its own leave, and two leaves were made";
  VantorCSDelete(lock);
}

// ---- Registry -------------------------------------------------------------

// Test processes run in parallel and share one registry: each process works
// under a key of its own, or one test's clean-up removes another's value.
const std::string& TestKeyName() {
  // A static lives until the process ends, so the character pointer that SetUp takes from it stays
  // valid in every test.
  static const std::string name =
      "Software\\VantorTests\\Registry-" + std::to_string(::GetCurrentProcessId());
  return name;
}

// Gives each test a fresh key with four values: "Text" of 6 bytes, "Raw" of 3, "Number" of 4 and
// "Empty" of none. The sizes the tests expect follow from these.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    testKey_ = TestKeyName().c_str();
    HKEY key = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExA(HKEY_CURRENT_USER, testKey_, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char text[] = "hello";
    const char raw[] = {'a', 'b', 'c'};  // a string stored without its terminator
    const DWORD number = 0x12345678;
    // The stores are joined with &&, so the first that fails stops the rest and leaves the flag
    // false.
    const bool stored = ::RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                         sizeof text) == ERROR_SUCCESS &&
                        ::RegSetValueExA(key, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw),
                                         sizeof raw) == ERROR_SUCCESS &&
                        ::RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                         sizeof number) == ERROR_SUCCESS &&
                        ::RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    // Checked only after the key is closed, because a failed ASSERT returns at once and would
    // leave it open.
    ASSERT_TRUE(stored);
  }
  // The result is not checked, since a test may have deleted the key already, as the GetRegValue
  // test does.
  void TearDown() override { ::RegDeleteKeyA(HKEY_CURRENT_USER, testKey_); }

  const char* testKey_ = nullptr;
};

TEST_F(Registry, OpenQueryCloseRoundTrip) {
  HKEY key = nullptr;
  ASSERT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, testKey_, 0, KEY_READ, &key), VANTOR_OK);
  DWORD type = 0;
  char data[16] = {};
  // Goes in as the room in the buffer, 16, and comes out as the bytes stored: five letters and the
  // terminator make 6.
  DWORD size = sizeof data;
  EXPECT_EQ(VantorRegQueryValue(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
            VANTOR_OK);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(data, "hello");
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(VantorRegCloseKey(key), VANTOR_OK);
}

// A missing key, a buffer too small, a missing value and a handle that is not an open key have
// different system errors, yet the caller sees one result for them all. For the small buffer the
// size still tells what is needed: 2 goes in and 6 comes out.
TEST_F(Registry, SystemErrorsFoldIntoVantorError) {
  HKEY key = nullptr;
  EXPECT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, "Software\\VantorTests\\Missing", 0, KEY_READ, &key),
            VANTOR_ERROR);
  ASSERT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, testKey_, 0, KEY_READ, &key), VANTOR_OK);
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
  EXPECT_EQ(
      VantorGetRegValue(HKEY_CURRENT_USER, testKey_, "Text", &type, reinterpret_cast<BYTE*>(data), &size),
      VANTOR_OK);
  EXPECT_STREQ(data, "hello");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // The query before left 6 here. Set back to 16, the size shows whether the call for the missing
  // subkey wrote to it.
  size = sizeof data;
  EXPECT_EQ(VantorGetRegValue(HKEY_CURRENT_USER, "Software\\VantorTests\\Missing", "Text", &type,
                              reinterpret_cast<BYTE*>(data), &size),
            VANTOR_ERROR);
  EXPECT_EQ(size, sizeof data) << "no query is made for a missing subkey";

  EXPECT_EQ(
      VantorGetRegValue(HKEY_CURRENT_USER, testKey_, "Absent", &type, reinterpret_cast<BYTE*>(data), &size),
      VANTOR_ERROR);
  // The key was closed again: the test key can be deleted now.
  EXPECT_EQ(::RegDeleteKeyA(HKEY_CURRENT_USER, testKey_), ERROR_SUCCESS);
}

// Each query through both paths, with a guard after the size the caller
// states: nothing may be written past it, whatever the value or the size.
TEST_F(Registry, QueriesKeepToTheStatedSizeAndFoldTheirResults) {
  struct Case {
    const char* value;
    DWORD statedSize;
    // Passes a null buffer, which turns the query into a question about the size alone.
    bool nullData;
    VantorResult expected;
    DWORD expectedSize;  // what the system leaves through the size pointer
    // Null where the bytes are not compared: on a failure, or when no buffer was passed.
    const char* expectedBytes;
  };
  // "Text" fits exactly into 6 bytes; with 5 it fails and the size still reports 6. A null buffer
  // with size 0 succeeds and gives the size, while a real buffer with size 0 is an error. "Raw"
  // comes back as its 3 bytes with no terminator added. "Number" was stored as 0x12345678, lowest
  // byte first, hence 78 56 34 12.
  const Case cases[] = {
      {"Text", 16, false, VANTOR_OK, 6, "hello"},     {"Text", 6, false, VANTOR_OK, 6, "hello"},
      {"Text", 5, false, VANTOR_ERROR, 6, nullptr},   {"Text", 0, false, VANTOR_ERROR, 6, nullptr},
      {"Text", 0, true, VANTOR_OK, 6, nullptr},       {"Raw", 3, false, VANTOR_OK, 3, "abc"},
      {"Raw", 2, false, VANTOR_ERROR, 3, nullptr},    {"Number", 4, false, VANTOR_OK, 4, "\x78\x56\x34\x12"},
      {"Number", 3, false, VANTOR_ERROR, 4, nullptr}, {"Empty", 0, false, VANTOR_OK, 0, ""},
  };
  // Twice the largest stated size, 16, so at least 16 guard bytes follow the stated room in each
  // case.
  constexpr size_t kBufferBytes = 32;
  constexpr uint8_t kGuard = 0xCC;
  HKEY key = nullptr;
  ASSERT_EQ(VantorRegOpenKey(HKEY_CURRENT_USER, testKey_, 0, KEY_READ, &key), VANTOR_OK);
  for (const Case& c : cases) {
    // The first round queries through the key opened above; in the second VantorGetRegValue gets
    // the key's name and opens it itself. Both must give the same result, size and bytes.
    for (bool throughGetRegValue : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.value << " stated " << c.statedSize << (c.nullData ? " null data" : "")
                   << (throughGetRegValue ? " VantorGetRegValue" : " VantorRegQueryValue"));
      uint8_t buffer[kBufferBytes];
      std::memset(buffer, kGuard, sizeof buffer);
      BYTE* data = c.nullData ? nullptr : buffer;
      DWORD size = c.statedSize;
      DWORD type = 0;
      const VantorResult result =
          throughGetRegValue ? VantorGetRegValue(HKEY_CURRENT_USER, testKey_, c.value, &type, data, &size)
                             : VantorRegQueryValue(key, c.value, nullptr, &type, data, &size);
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(size, c.expectedSize);
      if (c.expectedBytes != nullptr) {
        EXPECT_EQ(std::memcmp(buffer, c.expectedBytes, c.expectedSize), 0);
      }
      // With a stated size of 5, bytes 5 to 31 must still hold the guard. Bytes inside the stated
      // size are left out, as a failed query may have changed them. With a null buffer the whole
      // array has to be untouched.
      const size_t untouchedFrom = c.nullData ? 0 : c.statedSize;
      for (size_t i = untouchedFrom; i < kBufferBytes; ++i) ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
    }
  }
  EXPECT_EQ(VantorRegCloseKey(key), VANTOR_OK);
}

// ---- System ---------------------------------------------------------------

TEST(System, OsVersionFillsAllThree) {
  uint32_t platform = 77, major = 77, minor = 77;
  ASSERT_EQ(VantorGetOsVersion(&platform, &major, &minor), VANTOR_OK);
  OSVERSIONINFOA info = {};
  // GetVersionExA fails unless the size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(::GetVersionExA(&info));
  EXPECT_EQ(platform, info.dwPlatformId);
  EXPECT_EQ(major, info.dwMajorVersion);
  EXPECT_EQ(minor, info.dwMinorVersion);
}

// With one pointer missing the other two outputs must keep their 7, 8 or 9, so all three pointers
// have to be checked before the first write. A refusal by the system is different: it sets the
// outputs to zero.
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
  const uint32_t after = ::GetTickCount();
  EXPECT_NE(tick, 0u);
  EXPECT_LE(tick - before, after - before) << "it follows the system counter";
}

TEST(System, SleepOfZeroReturnsAtOnceAndOthersSleep) {
  // A sleep of 0 only yields, which costs what the machine's load makes it
  // cost: it is measured against the system's own, interleaved with it. One
  // that slept a tick would cost a second or more over the thousand.
  constexpr int kSleeps = 1000;
  constexpr double kRoomMs = 200.0;
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  double zeroMs = 0.0, systemMs = 0.0;
  for (int i = 0; i < kSleeps; ++i) {
    ::QueryPerformanceCounter(&start);
    VantorSleep(0);
    ::QueryPerformanceCounter(&end);
    zeroMs += 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
    ::QueryPerformanceCounter(&start);
    ::Sleep(0);
    ::QueryPerformanceCounter(&end);
    systemMs += 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
  }
  EXPECT_LT(zeroMs, 2.0 * systemMs + kRoomMs)
      << "a thousand sleeps of 0 should cost what the system's do (" << systemMs << " ms)";

  ::QueryPerformanceCounter(&start);
  VantorSleep(30);
  ::QueryPerformanceCounter(&end);
  const double sleptMs = 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
  EXPECT_GE(sleptMs, 25.0);
}

// The level is read before and after the other calls, so it also shows that none of them changed
// it.
TEST(Debug, ExportsDoNothingAndLevelIsZero) {
  EXPECT_EQ(VantorGetDebugLevel(), 0);
  VantorAssert(1, 2, 3);
  VantorDebugSetModuleName(1, 2, 3);
  VantorDebugSetModuleID(1, 2, 3);
  VantorDebugTraceX("%s %d", "x", 1);
  EXPECT_EQ(VantorGetDebugLevel(), 0);
}

}  // namespace
