// x64: pointers above 4 GB through every export that carries a caller's
// pointer or pointer-sized value. The caller's records, buffers and texts live
// in an arena reserved above 4 GB, and the values handed through the library
// (marshalled-call arguments, a timer's user value, message parameters and
// results) point into it or carry bits above the low 32; a value cut to 32
// bits anywhere on the way arrives changed or points at unmapped memory.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "support/message_pump.h"
#include "tests/plugin/plugin_files.h"

namespace {

constexpr uintptr_t kFourGigabytes = uintptr_t{1} << 32;
// Candidate bases for the arena, high enough that every bit of the upper half
// of an address below 128 TB has been set in one of them.
constexpr uintptr_t kArenaBases[] = {0x00007A5A5A5A0000u, 0x0000123456780000u, 0x0000000500000000u};
constexpr SIZE_T kArenaBytes = 1 << 20;
// A non-pointer value whose high half differs from its low half.
constexpr uintptr_t kWideValue = 0xA5C3F00D12345678u;
constexpr DWORD kWaitMs = 5000;
constexpr UINT kProbeMessage = WM_USER + 7;
constexpr uint32_t kTimerMs = 10;
constexpr uint32_t kInstance = 0x4B1D;

// Memory above 4 GB, handed out in aligned pieces.
class HighArena {
 public:
  HighArena() {
    for (uintptr_t base : kArenaBases) {
      base_ = static_cast<uint8_t*>(::VirtualAlloc(reinterpret_cast<void*>(base), kArenaBytes,
                                                   MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
      if (base_ != nullptr) return;
    }
  }
  ~HighArena() {
    if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
  }
  HighArena(const HighArena&) = delete;
  HighArena& operator=(const HighArena&) = delete;

  bool IsHigh() const { return reinterpret_cast<uintptr_t>(base_) >= kFourGigabytes; }

  template <typename T>
  T* New() {
    void* at = Take(sizeof(T));
    return new (at) T();
  }
  char* Text(const char* text) {
    char* at = static_cast<char*>(Take(std::strlen(text) + 1));
    std::strcpy(at, text);
    return at;
  }
  void* Take(size_t bytes) {
    used_ = (used_ + 15) & ~size_t{15};
    void* at = base_ + used_;
    used_ += bytes;
    return used_ <= kArenaBytes ? at : nullptr;
  }

 private:
  uint8_t* base_ = nullptr;
  size_t used_ = 0;
};

bool IsHigh(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) >= kFourGigabytes; }

// What a marshalled call, a timer or a handler saw, kept in the arena.
struct Landing {
  std::atomic<int> calls{0};
  std::atomic<uintptr_t> second{0};
  std::atomic<WPARAM> wParam{0};
  std::atomic<LPARAM> lParam{0};
  std::atomic<uint32_t> timerId{0};
};

void VANTOR_API LandCall(uintptr_t landing, uintptr_t second) {
  auto* at = reinterpret_cast<Landing*>(landing);
  at->second = second;
  ++at->calls;
}

void VANTOR_API LandTimer(uint32_t timerId, uintptr_t landing) {
  auto* at = reinterpret_cast<Landing*>(landing);
  at->timerId = timerId;
  ++at->calls;
}

// The worker's handler: the probe message carries a Landing in wParam and a
// wide value in lParam, and answers with a wide result.
LRESULT VANTOR_API LandMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kProbeMessage) return 0;
  auto* at = reinterpret_cast<Landing*>(wParam);
  at->wParam = wParam;
  at->lParam = lParam;
  ++at->calls;
  return static_cast<LRESULT>(~kWideValue);
}

bool PumpUntilCalls(const Landing& landing, int calls) {
  return vantor::support::PumpMessagesUntil([&] { return landing.calls.load() >= calls; }, kWaitMs, 10);
}

bool WaitForCalls(const Landing& landing, int calls) {
  const DWORD start = ::GetTickCount();
  while (landing.calls.load() < calls) {
    if (::GetTickCount() - start > kWaitMs) return false;
    ::Sleep(1);
  }
  return true;
}

class HighAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(arena_.IsHigh()) << "no memory above 4 GB could be reserved";
    ASSERT_EQ(VantorStartup(), VANTOR_OK);
  }
  void TearDown() override { VantorShutdown(); }

  HighArena arena_;
};

// The library's own code and globals (the main context's record, whose
// address its window carries) and the host's callbacks lie above 4 GB too.
TEST_F(HighAddress, TheLibraryAndTheCallbacksLieAbove4GB) {
  EXPECT_TRUE(IsHigh(::GetModuleHandleA("Vantor.dll")));
  EXPECT_TRUE(IsHigh(reinterpret_cast<const void*>(&LandCall)));
  EXPECT_TRUE(IsHigh(reinterpret_cast<const void*>(&LandTimer)));
}

TEST_F(HighAddress, MarshalledCallsCarryBothValuesWhole) {
  uint32_t* worker = arena_.New<uint32_t>();
  HWND* window = arena_.New<HWND>();
  ASSERT_EQ(VantorThreadCreate(worker, window, LandMessage), VANTOR_OK);
  ASSERT_NE(*worker, 0u);
  ASSERT_NE(*window, nullptr);
  ASSERT_EQ(VantorBindInstanceToContext(kInstance, *worker), VANTOR_OK);

  struct Route {
    const char* name;
    bool toWorker;  // else to this thread, which pumps
  };
  const Route routes[] = {
      {"ChangeContext", true}, {"ChangeContextByInstance", true}, {"YieldToMain", false}, {"Yield", false}};
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    Landing* landing = arena_.New<Landing>();
    const uintptr_t first = reinterpret_cast<uintptr_t>(landing);
    VantorResult result = VANTOR_ERROR;
    if (std::strcmp(route.name, "ChangeContext") == 0) {
      result = VantorChangeContext(*worker, LandCall, first, kWideValue);
    } else if (std::strcmp(route.name, "ChangeContextByInstance") == 0) {
      result = VantorChangeContextByInstance(kInstance, LandCall, first, kWideValue);
    } else if (std::strcmp(route.name, "YieldToMain") == 0) {
      result = VantorYieldToMain(LandCall, first, kWideValue);
    } else {
      result = VantorYield(LandCall, first, kWideValue);
    }
    ASSERT_EQ(result, VANTOR_OK);
    ASSERT_TRUE(route.toWorker ? WaitForCalls(*landing, 1) : PumpUntilCalls(*landing, 1));
    EXPECT_EQ(landing->second.load(), kWideValue);
  }
  EXPECT_EQ(VantorThreadDestroy(*worker), VANTOR_OK);
}

TEST_F(HighAddress, MessagesCarryTheirParametersAndResultWhole) {
  uint32_t* worker = arena_.New<uint32_t>();
  HWND* window = arena_.New<HWND>();
  ASSERT_EQ(VantorThreadCreate(worker, window, LandMessage), VANTOR_OK);
  const LPARAM wide = static_cast<LPARAM>(kWideValue);

  Landing* sent = arena_.New<Landing>();
  ASSERT_EQ(VantorSendMessage(*worker, kProbeMessage, reinterpret_cast<WPARAM>(sent), wide), VANTOR_OK);
  EXPECT_EQ(sent->calls.load(), 1);
  EXPECT_EQ(sent->lParam.load(), wide);

  Landing* posted = arena_.New<Landing>();
  ASSERT_EQ(VantorPostMessage(*worker, kProbeMessage, reinterpret_cast<WPARAM>(posted), wide), VANTOR_OK);
  ASSERT_TRUE(WaitForCalls(*posted, 1));
  EXPECT_EQ(posted->lParam.load(), wide);

  Landing* timed = arena_.New<Landing>();
  DWORD_PTR* result = arena_.New<DWORD_PTR>();
  ASSERT_EQ(VantorSendMessageTimeout(*worker, kProbeMessage, reinterpret_cast<WPARAM>(timed), wide,
                                     SMTO_NORMAL, kWaitMs, result),
            VANTOR_OK);
  EXPECT_EQ(timed->lParam.load(), wide);
  EXPECT_EQ(*result, static_cast<DWORD_PTR>(~kWideValue)) << "the handler's result, all 64 bits";
  EXPECT_EQ(VantorThreadDestroy(*worker), VANTOR_OK);
}

TEST_F(HighAddress, TimerHandsBackItsUserValueWhole) {
  Landing* landing = arena_.New<Landing>();
  uint32_t* id = arena_.New<uint32_t>();
  ASSERT_EQ(VantorTimerStart(id, kTimerMs, LandTimer, reinterpret_cast<uintptr_t>(landing)), VANTOR_OK);
  ASSERT_TRUE(PumpUntilCalls(*landing, 1));
  EXPECT_EQ(landing->timerId.load(), *id);

  // A stopped one never lands anywhere.
  Landing* stopped = arena_.New<Landing>();
  uint32_t* stoppedId = arena_.New<uint32_t>();
  ASSERT_EQ(VantorTimerStart(stoppedId, kTimerMs, LandTimer, reinterpret_cast<uintptr_t>(stopped)),
            VANTOR_OK);
  EXPECT_EQ(VantorTimerStop(*stoppedId), VANTOR_OK);
  vantor::support::PumpMessagesFor(4 * kTimerMs);
  EXPECT_EQ(stopped->calls.load(), 0);
}

TEST_F(HighAddress, LocksMemoryAndSystemOutputsTakeHighPointers) {
  VantorLockHandle* lock = arena_.New<VantorLockHandle>();
  VantorCSCreate(lock);
  ASSERT_NE(*lock, nullptr);
  VantorCSEnter(*lock);
  VantorCSLeave(*lock);
  VantorCSDelete(*lock);

  void* writable = arena_.Take(64);
  EXPECT_EQ(VantorIsBadWritePtr(writable, 64), 0u);
  void* unmapped = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(writable) + 2 * kArenaBytes);
  EXPECT_EQ(VantorIsBadWritePtr(unmapped, 1), 1u);
  // An address that is no block is refused, not taken for the block its low half might name.
  EXPECT_EQ(VantorMemFree(writable), VANTOR_ERROR);

  uint32_t* outs = static_cast<uint32_t*>(arena_.Take(3 * sizeof(uint32_t)));
  EXPECT_EQ(VantorGetOsVersion(&outs[0], &outs[1], &outs[2]), VANTOR_OK);
  EXPECT_NE(outs[1], 0u);
  uint32_t* self = arena_.New<uint32_t>();
  EXPECT_EQ(VantorGetContext(self), VANTOR_OK);
  EXPECT_EQ(*self, ::GetCurrentThreadId());

  HKEY* key = arena_.New<HKEY>();
  ASSERT_EQ(
      VantorRegOpenKey(HKEY_LOCAL_MACHINE, arena_.Text("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), 0,
                       KEY_READ, key),
      VANTOR_OK);
  DWORD* type = arena_.New<DWORD>();
  DWORD* size = arena_.New<DWORD>();
  *size = 64;
  BYTE* data = static_cast<BYTE*>(arena_.Take(*size));
  EXPECT_EQ(VantorRegQueryValue(*key, arena_.Text("CurrentVersion"), nullptr, type, data, size), VANTOR_OK);
  EXPECT_EQ(*type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(VantorRegCloseKey(*key), VANTOR_OK);
  *size = 64;
  EXPECT_EQ(
      VantorGetRegValue(HKEY_LOCAL_MACHINE, arena_.Text("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                        arena_.Text("CurrentVersion"), type, data, size),
      VANTOR_OK);
  EXPECT_EQ(*type, static_cast<DWORD>(REG_SZ));

  // The debug exports take texts in their pointer-sized values.
  const uintptr_t text = reinterpret_cast<uintptr_t>(arena_.Text("x64"));
  VantorAssert(text, text, kWideValue);
  VantorDebugSetModuleName(text, 0, 0);
  VantorDebugSetModuleID(kWideValue, text, 0);
}

TEST_F(HighAddress, ProfileTextsBuffersAndBlocksMayLieAbove4GB) {
  char directory[MAX_PATH] = {};
  ASSERT_NE(::GetTempPathA(sizeof directory, directory), 0u);
  const std::string file =
      std::string(directory) + "vantor_high_address_" + std::to_string(::GetCurrentProcessId()) + ".ini";
  char* path = arena_.Text(file.c_str());
  char* section = arena_.Text("Printer");
  char* key = arena_.Text("Name");
  EXPECT_EQ(VantorWritePrivateProfileString(section, key, arena_.Text("Front desk"), path), 1);
  char* out = static_cast<char*>(arena_.Take(64));
  EXPECT_EQ(VantorGetPrivateProfileString(section, key, arena_.Text("none"), out, 64, path), 10);
  EXPECT_STREQ(out, "Front desk");
  EXPECT_EQ(VantorWritePrivateProfileInt(section, arena_.Text("Copies"), 3, path), 1);
  EXPECT_EQ(VantorGetPrivateProfileInt(section, arena_.Text("Copies"), 0, path), 3);
  // The readers with a numbered key: "Tray" and 2 make "Tray02".
  EXPECT_EQ(VantorWritePrivateProfileString(section, arena_.Text("Tray02"), arena_.Text("7"), path), 1);
  EXPECT_EQ(VantorGetPrivateProfileIntCf(section, arena_.Text("Tray"), 2, 0, path), 7);
  EXPECT_EQ(
      VantorGetPrivateProfileStringCf(section, arena_.Text("Tray"), 2, arena_.Text("none"), out, 64, path),
      1);
  EXPECT_STREQ(out, "7");

  uint8_t* block = static_cast<uint8_t*>(arena_.Take(8));
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(0xF0 + i);
  EXPECT_NE(VantorWritePrivateProfileStruct(section, arena_.Text("Block"), block, 8, path), 0);
  uint8_t* back = static_cast<uint8_t*>(arena_.Take(8));
  EXPECT_NE(VantorGetPrivateProfileStruct(section, arena_.Text("Block"), back, 8, path), 0);
  EXPECT_EQ(std::memcmp(block, back, 8), 0);
  ::DeleteFileA(file.c_str());
}

TEST_F(HighAddress, PlugInSearchLoadAndAddressRecordsMayLieAbove4GB) {
  plugin_test::PlugInFiles files(plugin_test::Place::kTemporaryDirectory);
  const std::string plugin = files.Copy(plugin_test::Fixture::kTwoExports, "high.kqz");  // kind 1
  PlugInFindData* search = arena_.New<PlugInFindData>();
  search->kind = 1;
  ASSERT_EQ(VantorFindPlugInEx(search, arena_.Text(files.Directory().c_str())), VANTOR_OK);
  EXPECT_EQ(std::string(search->filePath), plugin);
  const char** names = static_cast<const char**>(arena_.Take(2 * sizeof(const char*)));
  names[0] = arena_.Text("FixtureFirst");
  names[1] = arena_.Text("FixtureSecond");
  FARPROC* procs = static_cast<FARPROC*>(arena_.Take(2 * sizeof(FARPROC)));
  ASSERT_EQ(VantorLoadPlugIn(search, 2, names, procs), VANTOR_OK);
  ASSERT_NE(procs[0], nullptr);
  ASSERT_NE(procs[1], nullptr);
  EXPECT_TRUE(IsHigh(reinterpret_cast<const void*>(procs[0]))) << "the plug-in's code lies above 4 GB too";
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void*>(procs[0]))(), 21);
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void*>(procs[1]))(), 22);
  EXPECT_EQ(VantorFreePlugIn(search->handle), VANTOR_OK);
  EXPECT_EQ(VantorFindPlugInClose(search), 0);

  Zebaddr* printer = arena_.New<Zebaddr>();
  printer->protocol = ZEB_PROTOCOL_UDP;
  printer->addr.inet.family = ZEB_FAMILY_INET;
  printer->addr.inet.port = VantorChgWordH2N(161);
  const uint8_t address[4] = {10, 1, 2, 3};
  std::memcpy(printer->addr.inet.address, address, sizeof address);
  Pyxaddr* compact = arena_.New<Pyxaddr>();
  Zebaddr* back = arena_.New<Zebaddr>();
  ASSERT_EQ(VantorZebaddrToPyxaddr(printer, compact), VANTOR_OK);
  ASSERT_EQ(VantorPyxaddrToZebaddr(compact, back), VANTOR_OK);
  EXPECT_EQ(VantorGetAddrID(back), VantorGetAddrID(printer));
  EXPECT_EQ(std::memcmp(back->addr.inet.address, address, sizeof address), 0);
  Zebaddr* snmp = arena_.New<Zebaddr>();
  ASSERT_EQ(VantorMakeAddrByService(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP_TRAP, printer, snmp), VANTOR_OK);
  EXPECT_EQ(VantorChgWordN2H(snmp->addr.inet.port), 162);
}

}  // namespace
