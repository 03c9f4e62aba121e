// What the system wrappers pass to the system and what they make of its
// answers, seen by standing in for the library's imports: flags and argument
// orders, the folding of every system result, the calls that must not be
// made, and the failures a live system will not produce on demand.
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/core/import_patch.h"

namespace vantor::test {
namespace {

// A function is found only under the DLL that the library's import table lists it for, so each
// patch has to name the right one.
constexpr char kKernel[] = "KERNEL32.dll";
constexpr char kAdvapi[] = "ADVAPI32.dll";
constexpr char kRuntime[] = "msvcrt.dll";

// A patch of the library under test, which must take effect.
#define PATCH_IMPORT(var, dll, name, replacement)                                         \
  ScopedImportPatch var(VantorModule(), dll, name, reinterpret_cast<void*>(replacement)); \
  ASSERT_TRUE(var.IsActive()) << "Vantor.dll does not import " << name

// ---- Sleep and tick count ---------------------------------------------------

std::vector<DWORD> sleeps;
void WINAPI RecordSleep(DWORD milliseconds) { sleeps.push_back(milliseconds); }

// Sleep(0) would give up the rest of the thread's time slice, so a time of 0 must not reach the
// system and its expected list is empty. The other times, INFINITE included, must arrive once and
// unchanged.
TEST(SystemCalls, SleepOfZeroGivesUpNothingAndOtherTimesPassUnchanged) {
  PATCH_IMPORT(patch, kKernel, "Sleep", &RecordSleep);
  struct Case {
    uint32_t milliseconds;
    std::vector<DWORD> expected;
  };
  for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{30, {30}}, Case{INFINITE, {INFINITE}}}) {
    SCOPED_TRACE(c.milliseconds);
    sleeps.clear();
    VantorSleep(c.milliseconds);
    EXPECT_EQ(sleeps, c.expected);
  }
}

// FakeTickCount reads this on each call, so a test sets it just before asking the library.
DWORD systemTick = 0;
DWORD WINAPI FakeTickCount() { return systemTick; }

// System counters 0 and 1 both come back as 1; 2, 0x7FFFFFFF and 0xFFFFFFFF come back as they are,
// so neither the sign bit nor the largest value gets special treatment.
TEST(SystemCalls, TickCountIsTheSystemsExceptThatZeroBecomesOne) {
  PATCH_IMPORT(patch, kKernel, "GetTickCount", &FakeTickCount);
  struct Case {
    DWORD system;
    uint32_t expected;
  };
  for (Case c :
       {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{0x7FFFFFFF, 0x7FFFFFFF}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
    systemTick = c.system;
    EXPECT_EQ(VantorGetTickCount(), c.expected) << "system counter " << c.system;
  }
}

// ---- System version -----------------------------------------------------------

struct VersionCall {
  int calls = 0;
  // The record as the library passed it in, copied before the answer overwrites it.
  OSVERSIONINFOA seen = {};
  BOOL result = FALSE;
  OSVERSIONINFOA answer = {};
} version;

BOOL WINAPI FakeGetVersionExA(OSVERSIONINFOA* info) {
  ++version.calls;
  version.seen = *info;
  // On failure the record stays as the library prepared it, so a result read from it would be the
  // library's own zeros and not the system's answer.
  if (version.result) *info = version.answer;
  return version.result;
}

// The 148 bytes are five DWORD fields, 20 bytes, plus the 128 characters of szCSDVersion. The
// system reads the size field to learn which form of the record it was given, so it has to be set
// before the call.
TEST(SystemCalls, OsVersionAsksWithAZeroedRecordOf148Bytes) {
  PATCH_IMPORT(patch, kKernel, "GetVersionExA", &FakeGetVersionExA);
  version = {};
  version.result = TRUE;
  version.answer.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  version.answer.dwMajorVersion = 5;
  version.answer.dwMinorVersion = 1;
  version.answer.dwBuildNumber = 2600;
  version.answer.dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(version.answer.szCSDVersion, "Service Pack 3");
  // 77 matches neither the faked answer nor the zeros of a failure, so an output that was not
  // written shows up.
  uint32_t platform = 77, major = 77, minor = 77;
  EXPECT_EQ(VantorGetOsVersion(&platform, &major, &minor), VANTOR_OK);
  ASSERT_EQ(version.calls, 1);
  EXPECT_EQ(version.seen.dwOSVersionInfoSize, 148u);
  OSVERSIONINFOA zeroed = {};
  zeroed.dwOSVersionInfoSize = 148;
  // Compares the whole record, the text field included, so a stray byte left in any field before
  // the call fails the test.
  EXPECT_EQ(std::memcmp(&version.seen, &zeroed, sizeof zeroed), 0) << "the record was not zeroed";
  EXPECT_EQ(platform, static_cast<uint32_t>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(major, 5u);
  EXPECT_EQ(minor, 1u);
}

// The outputs start at 77 and must all be 0 after the system refuses: a caller that ignores the
// result then reads zeros and not its own old values.
TEST(SystemCalls, FailedOsVersionLeavesZeroInAllThree) {
  PATCH_IMPORT(patch, kKernel, "GetVersionExA", &FakeGetVersionExA);
  version = {};
  version.result = FALSE;
  uint32_t platform = 77, major = 77, minor = 77;
  EXPECT_EQ(VantorGetOsVersion(&platform, &major, &minor), VANTOR_ERROR);
  EXPECT_EQ(version.calls, 1);
  EXPECT_EQ(platform, 0u);
  EXPECT_EQ(major, 0u);
  EXPECT_EQ(minor, 0u);
}

// The pointers have to be checked before the system is asked. Each of the three calls lacks a
// different one, and the counter must still be 0 after them all.
TEST(SystemCalls, OsVersionWithANullPointerAsksNothing) {
  PATCH_IMPORT(patch, kKernel, "GetVersionExA", &FakeGetVersionExA);
  version = {};
  uint32_t value = 0;
  EXPECT_EQ(VantorGetOsVersion(nullptr, &value, &value), VANTOR_ERROR);
  EXPECT_EQ(VantorGetOsVersion(&value, nullptr, &value), VANTOR_ERROR);
  EXPECT_EQ(VantorGetOsVersion(&value, &value, nullptr), VANTOR_ERROR);
  EXPECT_EQ(version.calls, 0);
}

// ---- Registry -------------------------------------------------------------------

// What the stand-ins for the three registry calls saw, and what they answer.
struct RegistryCalls {
  // The records keep the pointers themselves, not what they point to. A test compares addresses,
  // which shows that the caller's own pointer was handed on and not a copy of its contents.
  struct Open {
    HKEY key;
    const char* subKey;
    DWORD options;
    REGSAM access;
    HKEY* keyOut;
  };
  struct Query {
    HKEY key;
    const char* valueName;
    DWORD* reserved;
    DWORD* type;
    BYTE* data;
    DWORD* size;
  };
  std::vector<Open> opens;
  std::vector<Query> queries;
  std::vector<HKEY> closes;
  // The results start out as success, so a test sets just those that it wants to fail.
  LONG openResult = ERROR_SUCCESS;
  LONG queryResult = ERROR_SUCCESS;
  LONG closeResult = ERROR_SUCCESS;
  HKEY openedKey = reinterpret_cast<HKEY>(0x4321);
  // Stored by a failing open. If the library used or closed the key after such a failure, this
  // value would turn up among the queries or closes.
  HKEY garbageKey = reinterpret_cast<HKEY>(0x9999);
} registry;

LONG WINAPI FakeRegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* keyOut) {
  registry.opens.push_back({key, subKey, options, access, keyOut});
  // On failure the system promises nothing about the out value.
  *keyOut = registry.openResult == ERROR_SUCCESS ? registry.openedKey : registry.garbageKey;
  return registry.openResult;
}
LONG WINAPI FakeRegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                 DWORD* size) {
  registry.queries.push_back({key, valueName, reserved, type, data, size});
  return registry.queryResult;
}
LONG WINAPI FakeRegCloseKey(HKEY key) {
  registry.closes.push_back(key);
  return registry.closeResult;
}

class RegistryCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is a global and outlives a test, so calls from the one before must be cleared.
    registry = {};
    // With an import left unpatched the library would call the real registry with made-up keys. A
    // fatal failure in SetUp keeps GoogleTest from running the test body.
    ASSERT_TRUE(open_.IsActive() && query_.IsActive() && close_.IsActive());
  }

  ScopedImportPatch open_{VantorModule(), kAdvapi, "RegOpenKeyExA",
                          reinterpret_cast<void*>(&FakeRegOpenKeyExA)};
  ScopedImportPatch query_{VantorModule(), kAdvapi, "RegQueryValueExA",
                           reinterpret_cast<void*>(&FakeRegQueryValueExA)};
  ScopedImportPatch close_{VantorModule(), kAdvapi, "RegCloseKey", reinterpret_cast<void*>(&FakeRegCloseKey)};
};

// Every system result but ERROR_SUCCESS is one failure to the caller.
const LONG kSystemResults[] = {
    ERROR_SUCCESS,        ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,           ERROR_MORE_DATA,
    ERROR_INVALID_HANDLE, ERROR_BADKEY,         static_cast<LONG>(0x80000000), -1};

// Only equality with ERROR_SUCCESS counts as success. The list above holds two negative values,
// 0x80000000 and -1, so a library that tested for results above zero would be caught.
VantorResult Folded(LONG system) { return system == ERROR_SUCCESS ? VANTOR_OK : VANTOR_ERROR; }

TEST_F(RegistryCallsTest, WrappersPassTheirArgumentsUnchangedAndFoldEveryResult) {
  HKEY key = reinterpret_cast<HKEY>(0x1111);
  const char subKey[] = "Some\\Key";
  const char valueName[] = "Value";
  DWORD reserved = 0, type = 0, size = 0;
  BYTE data[4] = {};
  HKEY opened = nullptr;
  for (LONG system : kSystemResults) {
    SCOPED_TRACE(system);
    // Starts each round with empty lists, since the checks below expect exactly one call of each
    // kind.
    registry = {};
    registry.openResult = registry.queryResult = registry.closeResult = system;

    // Options and access have different values, so passing them in the wrong order would show.
    EXPECT_EQ(VantorRegOpenKey(key, subKey, 0x12, 0x345, &opened), Folded(system));
    ASSERT_EQ(registry.opens.size(), 1u);
    EXPECT_EQ(registry.opens[0].key, key);
    EXPECT_EQ(registry.opens[0].subKey, subKey);
    EXPECT_EQ(registry.opens[0].options, 0x12u);
    EXPECT_EQ(registry.opens[0].access, 0x345u);
    EXPECT_EQ(registry.opens[0].keyOut, &opened);

    EXPECT_EQ(VantorRegQueryValue(key, valueName, &reserved, &type, data, &size), Folded(system));
    ASSERT_EQ(registry.queries.size(), 1u);
    EXPECT_EQ(registry.queries[0].key, key);
    EXPECT_EQ(registry.queries[0].valueName, valueName);
    EXPECT_EQ(registry.queries[0].reserved, &reserved);
    EXPECT_EQ(registry.queries[0].type, &type);
    EXPECT_EQ(registry.queries[0].data, data);
    EXPECT_EQ(registry.queries[0].size, &size);

    EXPECT_EQ(VantorRegCloseKey(key), Folded(system));
    // Comparing whole vectors checks the number of closes and the key in one step.
    EXPECT_EQ(registry.closes, std::vector<HKEY>{key});
  }
}

// The open succeeds, the query gives each result in turn and the close fails every time. The query
// alone decides what the caller gets: success stays VANTOR_OK despite the failed close, and after
// a failed query the opened key is still closed once.
TEST_F(RegistryCallsTest, GetRegValueOpensForReadingQueriesAndAlwaysClosesWhatItOpened) {
  const char subKey[] = "Some\\Key";
  const char valueName[] = "Value";
  DWORD type = 0, size = 0;
  BYTE data[4] = {};
  for (LONG system : kSystemResults) {
    SCOPED_TRACE(system);
    registry = {};
    registry.queryResult = system;
    registry.closeResult = ERROR_INVALID_HANDLE;  // not looked at
    EXPECT_EQ(VantorGetRegValue(HKEY_LOCAL_MACHINE, subKey, valueName, &type, data, &size), Folded(system));
    ASSERT_EQ(registry.opens.size(), 1u);
    EXPECT_EQ(registry.opens[0].key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.opens[0].subKey, subKey);
    EXPECT_EQ(registry.opens[0].options, 0u);
    // 0x20019 is 0x20000, the right to read the key's security data, plus 0x1 to query values, 0x8
    // to list subkeys and 0x10 to be notified of changes. No right to write is among them.
    EXPECT_EQ(registry.opens[0].access, static_cast<REGSAM>(0x20019)) << "KEY_READ";
    ASSERT_EQ(registry.queries.size(), 1u);
    // The query must go to the key that the open handed out, not to the root key the caller
    // passed.
    EXPECT_EQ(registry.queries[0].key, registry.openedKey);
    EXPECT_EQ(registry.queries[0].valueName, valueName);
    EXPECT_EQ(registry.queries[0].reserved, nullptr);
    EXPECT_EQ(registry.queries[0].type, &type);
    EXPECT_EQ(registry.queries[0].data, data);
    EXPECT_EQ(registry.queries[0].size, &size);
    EXPECT_EQ(registry.closes, std::vector<HKEY>{registry.openedKey});
  }
}

// A failed open leaves a key in the out value that is not null, so the library has to go by the
// result of the open and not by the key. Closing such a value could close a handle that belongs to
// other code.
TEST_F(RegistryCallsTest, GetRegValueOfAKeyThatDoesNotOpenNeitherQueriesNorCloses) {
  DWORD type = 0, size = 0;
  BYTE data[4] = {};
  for (LONG system : kSystemResults) {
    if (system == ERROR_SUCCESS) continue;
    SCOPED_TRACE(system);
    registry = {};
    registry.openResult = system;
    EXPECT_EQ(VantorGetRegValue(HKEY_CURRENT_USER, "Missing", "Value", &type, data, &size), VANTOR_ERROR);
    EXPECT_EQ(registry.opens.size(), 1u);
    EXPECT_TRUE(registry.queries.empty());
    EXPECT_TRUE(registry.closes.empty());
  }
}

// ---- Memory -------------------------------------------------------------------

struct MemoryCalls {
  // Flags and sizes are added together, so the same index in both vectors means the same call.
  std::vector<UINT> allocFlags;
  std::vector<SIZE_T> allocSizes;
  std::vector<UINT> reAllocFlags;
  std::vector<SIZE_T> reAllocSizes;
  std::vector<HGLOBAL> frees;
  std::vector<HGLOBAL> locks;
  bool lockFails = false;
  // Changes only the answer: the block is really freed, and the test leaks nothing.
  bool freeFails = false;
} memory;

ScopedImportPatch* allocPatch = nullptr;
ScopedImportPatch* reAllocPatch = nullptr;
ScopedImportPatch* freePatch = nullptr;
ScopedImportPatch* lockPatch = nullptr;

HGLOBAL WINAPI RecordGlobalAlloc(UINT flags, SIZE_T size) {
  memory.allocFlags.push_back(flags);
  memory.allocSizes.push_back(size);
  // Passing the call on yields a real block, which the later lock, resize and free need.
  return allocPatch->Original<decltype(&::GlobalAlloc)>()(flags, size);
}
HGLOBAL WINAPI RecordGlobalReAlloc(HGLOBAL block, SIZE_T size, UINT flags) {
  memory.reAllocFlags.push_back(flags);
  memory.reAllocSizes.push_back(size);
  return reAllocPatch->Original<decltype(&::GlobalReAlloc)>()(block, size, flags);
}
HGLOBAL WINAPI RecordGlobalFree(HGLOBAL block) {
  memory.frees.push_back(block);
  HGLOBAL result = freePatch->Original<decltype(&::GlobalFree)>()(block);
  // GlobalFree returns null on success and the handle itself on failure, so handing back the block
  // is how the system would report that it was not freed.
  return memory.freeFails ? block : result;
}
void* WINAPI RecordGlobalLock(HGLOBAL block) {
  // Recorded before the failure is decided, so a refused lock is listed too and a test can learn
  // the handle from it.
  memory.locks.push_back(block);
  if (memory.lockFails) return nullptr;
  return lockPatch->Original<decltype(&::GlobalLock)>()(block);
}

class MemoryCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory = {};
    allocPatch = &alloc_;
    reAllocPatch = &reAlloc_;
    freePatch = &free_;
    lockPatch = &lock_;
    ASSERT_TRUE(alloc_.IsActive() && reAlloc_.IsActive() && free_.IsActive() && lock_.IsActive());
  }

  ScopedImportPatch alloc_{VantorModule(), kKernel, "GlobalAlloc",
                           reinterpret_cast<void*>(&RecordGlobalAlloc)};
  ScopedImportPatch reAlloc_{VantorModule(), kKernel, "GlobalReAlloc",
                             reinterpret_cast<void*>(&RecordGlobalReAlloc)};
  ScopedImportPatch free_{VantorModule(), kKernel, "GlobalFree", reinterpret_cast<void*>(&RecordGlobalFree)};
  ScopedImportPatch lock_{VantorModule(), kKernel, "GlobalLock", reinterpret_cast<void*>(&RecordGlobalLock)};
};

// 0x42 is GMEM_MOVEABLE, 0x2, plus GMEM_ZEROINIT, 0x40, and nothing of the first argument
// 0xDEADBEEF may show in it. The resize passes GMEM_MOVEABLE alone, so the bytes gained by
// growing, here 24 to 39, are not promised to be zero.
TEST_F(MemoryCallsTest, AllocAsksForZeroFilledMoveableMemoryAndReAllocForMoveable) {
  void* block = VantorMemAlloc(0xDEADBEEF, 24);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memory.allocFlags, std::vector<UINT>{0x42});
  EXPECT_EQ(memory.allocSizes, std::vector<SIZE_T>{24});
  void* grown = VantorMemReAlloc(block, 40);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(memory.reAllocFlags, std::vector<UINT>{GMEM_MOVEABLE});
  EXPECT_EQ(memory.reAllocSizes, std::vector<SIZE_T>{40});
  EXPECT_EQ(VantorMemFree(grown), VANTOR_OK);
  EXPECT_EQ(memory.frees.size(), 1u);
}

// The caller gets null and so has no pointer to free the block by; the library must do it. The
// lists are equal only if exactly one free was made, of the handle whose lock was refused.
TEST_F(MemoryCallsTest, ABlockThatCannotBeLockedIsFreedAndNullReturned) {
  memory.lockFails = true;
  EXPECT_EQ(VantorMemAlloc(0, 16), nullptr);
  ASSERT_EQ(memory.locks.size(), 1u);
  EXPECT_EQ(memory.frees, memory.locks) << "the block that could not be locked must be freed";
}

// The result tells whether the pointer was accepted, not whether the system could free the block:
// GlobalFree claims failure here, and the caller still sees VANTOR_OK.
TEST_F(MemoryCallsTest, FreeReportsSuccessWhateverTheSystemSays) {
  void* block = VantorMemAlloc(0, 16);
  ASSERT_NE(block, nullptr);
  memory.freeFails = true;
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
  EXPECT_EQ(memory.frees.size(), 1u);
}

// The empty list shows that a size of 0 is refused before GlobalReAlloc is reached. The block
// still belongs to the caller, who frees it as usual.
TEST_F(MemoryCallsTest, ReAllocToZeroAsksTheSystemNothing) {
  void* block = VantorMemAlloc(0, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(VantorMemReAlloc(block, 0), nullptr);
  EXPECT_TRUE(memory.reAllocSizes.empty());
  EXPECT_EQ(VantorMemFree(block), VANTOR_OK);
}

// ---- Pointer test and locks -----------------------------------------------------

std::vector<std::pair<const void*, UINT_PTR>> writeTests;
BOOL writeTestAnswer = FALSE;
BOOL WINAPI FakeIsBadWritePtr(void* pointer, UINT_PTR size) {
  writeTests.emplace_back(pointer, size);
  return writeTestAnswer;
}

// Null gives 1 without a system call, even with size 0. For other pointers the system's answer is
// brought down to 0 or 1: in the last case it says 7 and the caller must get 1.
TEST(SystemCalls, IsBadWritePtrAsksTheSystemOnlyAboutNonNullPointers) {
  PATCH_IMPORT(patch, kKernel, "IsBadWritePtr", &FakeIsBadWritePtr);
  uint32_t variable = 0;
  struct Case {
    void* pointer;
    uint32_t size;
    BOOL system;
    uint32_t expected;
    size_t systemCalls;
  };
  const Case cases[] = {
      {nullptr, 0, FALSE, 1, 0},  {nullptr, 4, FALSE, 1, 0},   {&variable, 4, FALSE, 0, 1},
      {&variable, 4, TRUE, 1, 1}, {&variable, 0, FALSE, 0, 1}, {&variable, 4, 7, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pointer << " size " << c.size << " system " << c.system);
    writeTests.clear();
    writeTestAnswer = c.system;
    EXPECT_EQ(VantorIsBadWritePtr(c.pointer, c.size), c.expected);
    ASSERT_EQ(writeTests.size(), c.systemCalls);
    // For a null pointer the list is empty, so its first element may be read only when a call was
    // expected.
    if (c.systemCalls == 1) {
      EXPECT_EQ(writeTests[0].first, c.pointer);
      EXPECT_EQ(writeTests[0].second, c.size);
    }
  }
}

// Only the lock's own allocation fails; what the failure path allocates in
// turn (the runtime's exception object) is served.
ScopedImportPatch* mallocPatch = nullptr;
int failedAllocations = 0;
void* __cdecl FailingLockMalloc(size_t size) {
  // malloc is told nothing but a size, so the size has to identify the lock: a request for exactly
  // one CRITICAL_SECTION fails, and others are served.
  if (size == sizeof(CRITICAL_SECTION)) {
    ++failedAllocations;
    return nullptr;
  }
  return mallocPatch->Original<void*(__cdecl*)(size_t)>()(size);
}

// The handle starts as a value that is not null, so the null found afterwards must have been
// stored by VantorCSCreate.
TEST(SystemCalls, CSCreateStoresNullWhenNoLockCanBeMade) {
  VantorLockHandle lock = reinterpret_cast<VantorLockHandle>(0x1234);
  {
    PATCH_IMPORT(patch, kRuntime, "malloc", &FailingLockMalloc);
    // Must be set before the library allocates, since FailingLockMalloc sends the requests it
    // serves through it.
    mallocPatch = &patch;
    VantorCSCreate(&lock);
  }
  // The inner scope has ended, so the library's malloc is the real one again before anything is
  // checked.
  EXPECT_EQ(failedAllocations, 1);
  EXPECT_EQ(lock, nullptr);
}

// The calls the lock functions make, in order, with the object each names.
std::vector<std::pair<std::string, const void*>> lockSteps;
// These point at patches that are local variables of the lock test below, so the recorders can be
// called only while that test runs.
ScopedImportPatch* initializePatch = nullptr;
ScopedImportPatch* deletePatch = nullptr;
ScopedImportPatch* enterPatch = nullptr;
ScopedImportPatch* leavePatch = nullptr;
ScopedImportPatch* freeMemoryPatch = nullptr;

using SectionCall = void(WINAPI*)(CRITICAL_SECTION*);
void WINAPI RecordInitialize(CRITICAL_SECTION* section) {
  // Each recorder notes its step before passing the call on, so the list shows the order in which
  // the library made the calls.
  lockSteps.emplace_back("initialize", section);
  initializePatch->Original<SectionCall>()(section);
}
void WINAPI RecordDelete(CRITICAL_SECTION* section) {
  lockSteps.emplace_back("delete", section);
  deletePatch->Original<SectionCall>()(section);
}
void WINAPI RecordEnter(CRITICAL_SECTION* section) {
  lockSteps.emplace_back("enter", section);
  enterPatch->Original<SectionCall>()(section);
}
void WINAPI RecordLeave(CRITICAL_SECTION* section) {
  lockSteps.emplace_back("leave", section);
  leavePatch->Original<SectionCall>()(section);
}
// Recording may itself allocate and free as the vector grows. That does not come back here,
// because only the library's import slots are patched and the vector belongs to the test program.
void __cdecl RecordFree(void* block) {
  lockSteps.emplace_back("free", block);
  freeMemoryPatch->Original<void(__cdecl*)(void*)>()(block);
}

// One lock is made, entered twice, left twice and deleted, with null handles passed in between.
// The system must tear the section down before its memory is freed, so "delete" has to come before
// "free" in the expected list.
TEST(SystemCalls, LockFunctionsReachTheSystemWithTheHandleAndDeleteFreesIt) {
  PATCH_IMPORT(initialize, kKernel, "InitializeCriticalSection", &RecordInitialize);
  PATCH_IMPORT(remove, kKernel, "DeleteCriticalSection", &RecordDelete);
  PATCH_IMPORT(enter, kKernel, "EnterCriticalSection", &RecordEnter);
  PATCH_IMPORT(leave, kKernel, "LeaveCriticalSection", &RecordLeave);
  PATCH_IMPORT(freeMemory, kRuntime, "free", &RecordFree);
  initializePatch = &initialize;
  deletePatch = &remove;
  enterPatch = &enter;
  leavePatch = &leave;
  freeMemoryPatch = &freeMemory;
  lockSteps.clear();

  VantorLockHandle lock = nullptr;
  VantorCSCreate(&lock);
  ASSERT_NE(lock, nullptr);
  VantorCSEnter(lock);
  VantorCSEnter(lock);
  VantorCSLeave(lock);
  VantorCSLeave(lock);
  // These three must leave no step behind; one that reached the system would be caught below as a
  // step with a null handle.
  VantorCSEnter(nullptr);
  VantorCSLeave(nullptr);
  VantorCSDelete(nullptr);
  VantorCSDelete(lock);

  // Steps on other objects (the runtime's own) are not the lock's.
  std::vector<std::string> onTheLock;
  for (const auto& [what, handle] : lockSteps) {
    EXPECT_NE(handle, nullptr) << what << " with a null handle";
    // The handle is the address of the critical section and also of the memory block that holds
    // it, so one comparison picks out the system calls and the free alike.
    if (handle == lock) onTheLock.push_back(what);
  }
  const std::vector<std::string> expected = {"initialize", "enter",  "enter", "leave",
                                             "leave",      "delete", "free"};
  EXPECT_EQ(onTheLock, expected);
}

}  // namespace
}  // namespace vantor::test
