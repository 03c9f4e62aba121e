// A null where an export needs a pointer gives a failure result and never a
// fault; a null the export takes as "none" is no failure. One row per case,
// through the exported interface as a host calls it.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/message_pump.h"

namespace {

#if !defined(_WIN64)
// On x86 the pointer-sized values of the interface are uint32_t's own type, so
// callers' function types, C++ overloads and mangled names are what they were.
static_assert(std::is_same<uintptr_t, uint32_t>::value, "uintptr_t is uint32_t on x86");
static_assert(std::is_same<VantorContextCallProc, void(WINAPI*)(uint32_t, uint32_t)>::value,
              "a marshalled call takes two 32-bit values on x86");
static_assert(std::is_same<VantorTimerCallback, void(WINAPI*)(uint32_t, uint32_t)>::value,
              "a timer callback takes two 32-bit values on x86");
static_assert(
    std::is_same<decltype(&VantorTimerStart),
                 VantorResult(WINAPI*)(uint32_t*, uint32_t, VantorTimerCallback, uint32_t) noexcept>::value,
    "VantorTimerStart is unchanged on x86");
static_assert(
    std::is_same<decltype(&VantorAssert), void(WINAPI*)(uint32_t, uint32_t, uint32_t) noexcept>::value,
    "VantorAssert is unchanged on x86");
static_assert(sizeof(PlugInFindData) == 592, "PlugInFindData is unchanged on x86");
#endif

struct NullCase {
  const char* name;
  std::function<int64_t()> call;
  int64_t expected;
};

constexpr int64_t kError = VANTOR_ERROR;
constexpr int64_t kOk = VANTOR_OK;
constexpr int64_t kNotClosed = -1;
constexpr uint32_t kTimerMs = 10;
constexpr DWORD kPumpMs = 200;

LRESULT VANTOR_API IgnoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }

volatile LONG timerCalls = 0;
void VANTOR_API CountTimer(uint32_t, uintptr_t) { ::InterlockedIncrement(&timerCalls); }

PlugInFindData NoSearch() {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.findHandle = INVALID_HANDLE_VALUE;
  return search;
}

const char* const kOneName[] = {"Anything"};

const NullCase kCases[] = {
    // Plug-ins: the search record is required.
    {"FindPlugInWithoutRecord", [] { return int64_t(VantorFindPlugIn(nullptr)); }, kError},
    {"FindPlugInExWithoutRecord", [] { return int64_t(VantorFindPlugInEx(nullptr, "C:\\")); }, kError},
    {"FindPlugInCloseWithoutRecord", [] { return int64_t(VantorFindPlugInClose(nullptr)); }, kNotClosed},
    {"LoadPlugInWithoutRecord",
     [] {
       FARPROC proc = nullptr;
       return int64_t(VantorLoadPlugIn(nullptr, 1, kOneName, &proc));
     },
     kError},
    // A record that names a real module, but no list to fill: nothing loads.
    {"LoadPlugInWithoutNames",
     [] {
       PlugInFindData search = NoSearch();
       ::GetSystemDirectoryA(search.filePath, sizeof search.filePath);
       std::strcat(search.filePath, "\\version.dll");
       FARPROC proc = nullptr;
       const VantorResult result = VantorLoadPlugIn(&search, 1, nullptr, &proc);
       return int64_t(result == VANTOR_ERROR && search.handle == 0 ? result : VANTOR_OK);
     },
     kError},
    {"LoadPlugInWithoutProcs",
     [] {
       PlugInFindData search = NoSearch();
       ::GetSystemDirectoryA(search.filePath, sizeof search.filePath);
       std::strcat(search.filePath, "\\version.dll");
       return int64_t(VantorLoadPlugIn(&search, 1, kOneName, nullptr));
     },
     kError},
    // Contexts and workers: the out pointers are required.
    {"GetContextWithoutOut", [] { return int64_t(VantorGetContext(nullptr)); }, kError},
    {"ThreadCreateWithoutThreadId",
     [] {
       HWND window = nullptr;
       return int64_t(VantorThreadCreate(nullptr, &window, IgnoreMessages));
     },
     kError},
    {"ThreadCreateWithoutWindow",
     [] {
       uint32_t threadId = 7;
       const VantorResult result = VantorThreadCreate(&threadId, nullptr, IgnoreMessages);
       return int64_t(threadId == 7 ? result : VANTOR_OK);  // nothing written
     },
     kError},
    // A null result pointer is the system's "not wanted".
    {"SendMessageTimeoutWithoutResult",
     [] {
       VantorStartup();
       uint32_t self = 0;
       VantorGetContext(&self);
       const VantorResult result = VantorSendMessageTimeout(self, WM_NULL, 0, 0, SMTO_NORMAL, 1000, nullptr);
       VantorShutdown();
       return int64_t(result);
     },
     kOk},
    // Timers: without the id storage no timer starts, so none ever fires.
    {"TimerStartWithoutIdStartsNothing",
     [] {
       const VantorResult result = VantorTimerStart(nullptr, kTimerMs, CountTimer, 0);
       vantor::support::PumpMessagesFor(kPumpMs);
       return int64_t(timerCalls == 0 ? result : VANTOR_OK);
     },
     kError},
    // Locks: no out pointer, nothing made; null handles are accepted.
    {"CSCreateWithoutOut",
     [] {
       VantorCSCreate(nullptr);
       VantorCSEnter(nullptr);
       VantorCSLeave(nullptr);
       VantorCSDelete(nullptr);
       return kOk;
     },
     kOk},
    // Memory, system.
    {"MemFreeNull", [] { return int64_t(VantorMemFree(nullptr)); }, kError},
    {"MemReAllocNull", [] { return int64_t(VantorMemReAlloc(nullptr, 16) == nullptr ? kError : kOk); },
     kError},
    {"IsBadWritePtrNull", [] { return int64_t(VantorIsBadWritePtr(nullptr, 4)); }, 1},
    {"GetOsVersionWithoutOut",
     [] {
       uint32_t major = 0, minor = 0;
       return int64_t(VantorGetOsVersion(nullptr, &major, &minor));
     },
     kError},
    // Registry: the system refuses what it cannot write.
    {"RegOpenKeyWithoutOut",
     [] { return int64_t(VantorRegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr)); }, kError},
    {"GetRegValueWithDataButNoSize",
     [] {
       BYTE data[16] = {};
       return int64_t(VantorGetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                        "CurrentVersion", nullptr, data, nullptr));
     },
     kError},
    // Profile: null strings and buffers are tested cases; the result is 0
    // or the default.
    {"GetPrivateProfileStringWithoutOut",
     [] { return int64_t(VantorGetPrivateProfileString("S", "K", "d", nullptr, 16, "C:\\nowhere.ini")); }, 0},
    {"GetPrivateProfileStringWithoutPath",
     [] {
       char out[8] = "x";
       return int64_t(VantorGetPrivateProfileString("S", "K", "d", out, sizeof out, nullptr));
     },
     0},
    {"GetProfileStringExWithoutOutOrBase",
     [] { return int64_t(VantorGetProfileStringEx(nullptr, 1, "K", "d", nullptr, 16)); }, 0},
    {"WritePrivateProfileStringWithoutPath",
     [] { return int64_t(VantorWritePrivateProfileString("S", "K", "v", nullptr)); }, 0},
    {"GetPrivateProfileStructWithoutPath",
     [] {
       char data[4] = {};
       return int64_t(VantorGetPrivateProfileStruct("S", "K", data, sizeof data, nullptr));
     },
     0},
    {"PrivateIntializeProfileWithoutAnything",
     [] { return int64_t(VantorPrivateIntializeProfile(nullptr, nullptr, 0)); }, 1},
    // Addresses: null records are refused before anything is written.
    {"GetAddrIdNull", [] { return int64_t(VantorGetAddrID(nullptr)); }, 0},
    {"ZebaddrToPyxaddrNull", [] { return int64_t(VantorZebaddrToPyxaddr(nullptr, nullptr)); }, kError},
    {"PyxaddrToZebaddrNull", [] { return int64_t(VantorPyxaddrToZebaddr(nullptr, nullptr)); }, kError},
    {"MakeAddrByServiceNull",
     [] { return int64_t(VantorMakeAddrByService(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP, nullptr, nullptr)); },
     kError},
    {"GetNetServiceInfoWithoutRecord",
     [] { return int64_t(VantorGetNetServiceInfo("snmp", "udp", nullptr)); }, int64_t(VANTOR_ERROR_PARAM)},
};

// The case's name, not its bytes, in the test's description.
void PrintTo(const NullCase& row, std::ostream* out) { *out << row.name; }

class NullArgumentTest : public ::testing::TestWithParam<NullCase> {};

TEST_P(NullArgumentTest, GivesItsResultWithoutFault) { EXPECT_EQ(GetParam().call(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Exports, NullArgumentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NullCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
