// A host that loads Vantor.dll at run time and resolves every function it uses
// by ordinal only, as the suite's older plug-ins do. The ordinals are the
// fixed ones of the export definition; the types come from the header.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <vantor.h>

namespace {

// Shared by all the check groups and read by main at the end for the exit code.
int failures = 0;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::printf("ordinal_host: check failed: %s\n", what);
    ++failures;
  }
}

// These numbers must agree with the export definition. A wrong one that still resolves is not
// noticed by Resolve: it gives some other function, which would then be called through the wrong
// type.
constexpr WORD kOrdinalMemAlloc = 310;
constexpr WORD kOrdinalMemFree = 311;
constexpr WORD kOrdinalIsBadWritePtr = 410;
constexpr WORD kOrdinalGetTickCount = 435;
constexpr WORD kOrdinalGetDebugLevel = 394;
constexpr WORD kOrdinalGetOsVersion = 433;

constexpr WORD kOrdinalStartup = 300;
constexpr WORD kOrdinalShutdown = 301;
constexpr WORD kOrdinalGetContext = 335;
constexpr WORD kOrdinalChangeContext = 337;
constexpr WORD kOrdinalYieldToMainEx = 502;
constexpr WORD kOrdinalYieldEx = 503;
constexpr WORD kOrdinalGetPrivateProfileString = 366;
constexpr WORD kOrdinalWritePrivateProfileString = 430;
constexpr WORD kOrdinalTimerStart = 321;
constexpr WORD kOrdinalTimerStop = 322;
constexpr WORD kOrdinalMakeAddrByService = 420;
constexpr WORD kOrdinalChgWordN2H = 422;
constexpr WORD kOrdinalZebaddrToPyxaddr = 427;
constexpr WORD kOrdinalPyxaddrToZebaddr = 428;

constexpr uint32_t kBlockBytes = 32;
constexpr DWORD kPumpMs = 2000;
// In host byte order, so the port in an address has to go through VantorChgWordN2H before it is
// compared with this.
constexpr uint16_t kSnmpPort = 161;

// Holds one reference to the DLL for its lifetime. Pointers from Resolve are good only while that
// reference keeps the module loaded, so the object in main outlives every check group.
class Library {
 public:
  Library() : module_(::LoadLibraryA("Vantor.dll")) {}
  ~Library() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  // A copy would free the same module reference a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return module_ != nullptr; }

  // The function at `ordinal`, as type F; null (and a failed check) when the
  // ordinal does not resolve.
  template <typename F>
  F Resolve(WORD ordinal) const {
    // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, so 310 is passed as
    // the pointer value 0x136, and GetProcAddress looks it up as a number instead of reading a
    // string.
    FARPROC proc = ::GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
    if (proc == nullptr) std::printf("ordinal_host: ordinal %u does not resolve\n", unsigned(ordinal));
    // Check counts the failure but does not stop, so the caller receives null and must test for it
    // before calling.
    Check(proc != nullptr, "ordinal resolves");
    // Nothing compares F with the real export. Callers take it from the header with decltype,
    // which brings the parameters and the calling convention along.
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
  }

 private:
  HMODULE module_;
};

void CheckMemoryAndSystem(const Library& lib) {
  auto memAlloc = lib.Resolve<decltype(&VantorMemAlloc)>(kOrdinalMemAlloc);
  auto memFree = lib.Resolve<decltype(&VantorMemFree)>(kOrdinalMemFree);
  auto isBadWritePtr = lib.Resolve<decltype(&VantorIsBadWritePtr)>(kOrdinalIsBadWritePtr);
  auto getTickCount = lib.Resolve<decltype(&VantorGetTickCount)>(kOrdinalGetTickCount);
  auto getDebugLevel = lib.Resolve<decltype(&VantorGetDebugLevel)>(kOrdinalGetDebugLevel);
  auto getOsVersion = lib.Resolve<decltype(&VantorGetOsVersion)>(kOrdinalGetOsVersion);
  // All the lookups come before this test, so each missing ordinal is reported, and the group then
  // ends before a null pointer is called.
  if (!memAlloc || !memFree || !isBadWritePtr || !getTickCount || !getDebugLevel || !getOsVersion) return;

  void* block = memAlloc(0, kBlockBytes);
  Check(block != nullptr, "VantorMemAlloc gives a block");
  Check(isBadWritePtr(block, kBlockBytes) == 0, "the block is writable");
  // Null is a legal argument here and gets the answer 1, the reverse of the 0 for the writable
  // block above.
  Check(isBadWritePtr(nullptr, kBlockBytes) == 1, "null is not writable");
  Check(memFree(block) == VANTOR_OK, "VantorMemFree frees it");
  Check(getTickCount() != 0, "the tick count is never 0");
  Check(getDebugLevel() == 0, "the debug level is 0");
  uint32_t platform = 0, major = 0, minor = 0;
  Check(getOsVersion(&platform, &major, &minor) == VANTOR_OK && major != 0, "the system version is known");
}

volatile LONG callsHere = 0;

// Only the argument pair 1, 2 is counted, so swapped or lost arguments show up as a missing call.
void WINAPI CountCall(uintptr_t first, uintptr_t second) {
  if (first == 1 && second == 2) ::InterlockedIncrement(&callsHere);
}

// Records how a call with a discard ended. Its address is the call's context, so the object must
// stay alive until one of the two callbacks has run; a properly ended call leaves exactly one of
// the counters at 1.
struct Ends {
  int runs = 0;
  int discards = 0;
};
void WINAPI RunEnd(void* context) { ++static_cast<Ends*>(context)->runs; }
void WINAPI DiscardEnd(void* context) { ++static_cast<Ends*>(context)->discards; }

// A call marshalled to this thread's own context runs in its message loop.
void CheckContexts(const Library& lib) {
  auto startup = lib.Resolve<decltype(&VantorStartup)>(kOrdinalStartup);
  auto shutdown = lib.Resolve<decltype(&VantorShutdown)>(kOrdinalShutdown);
  auto getContext = lib.Resolve<decltype(&VantorGetContext)>(kOrdinalGetContext);
  auto changeContext = lib.Resolve<decltype(&VantorChangeContext)>(kOrdinalChangeContext);
  if (!startup || !shutdown || !getContext || !changeContext) return;

  Check(startup() == VANTOR_OK, "VantorStartup");
  uint32_t self = 0;
  Check(getContext(&self) == VANTOR_OK && self == ::GetCurrentThreadId(),
        "VantorGetContext gives this thread");
  // The target is the calling thread itself, yet the call is expected to wait for the message loop
  // below, which dispatches it.
  Check(changeContext(self, CountCall, 1, 2) == VANTOR_OK, "VantorChangeContext to this thread");
  const DWORD start = ::GetTickCount();
  MSG msg;
  while (callsHere == 0 && ::GetTickCount() - start < kPumpMs) {
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(1);
  }
  // Exactly 1 is expected: 0 means the 2 s ran out, and 2 means the call was delivered twice.
  Check(callsHere == 1, "the marshalled call ran once in the message loop");
  // A call with a discard by ordinal: one runs, one is discarded by the shut-down.
  auto yieldEx = lib.Resolve<decltype(&VantorYieldEx)>(kOrdinalYieldEx);
  auto yieldToMainEx = lib.Resolve<decltype(&VantorYieldToMainEx)>(kOrdinalYieldToMainEx);
  if (!yieldEx || !yieldToMainEx) return;
  // Both objects are locals declared before their calls are made, and they last until the checks
  // after the shut-down.
  Ends ran;
  Ends discarded;
  Check(yieldEx(RunEnd, DiscardEnd, &ran) == VANTOR_OK, "VantorYieldEx");
  // start is still the time taken before the first loop, so the 4 s limit covers both waits: if
  // the first took 1.5 s, 2.5 s are left for this one.
  while (ran.runs == 0 && ::GetTickCount() - start < 2 * kPumpMs) {
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(1);
  }
  // No message may be dispatched between this call and the shut-down. The call has to be still
  // pending then; a message loop here would run it, and the discard check below would fail.
  Check(yieldToMainEx(RunEnd, DiscardEnd, &discarded) == VANTOR_OK, "VantorYieldToMainEx");
  Check(shutdown() == VANTOR_OK, "VantorShutdown");
  // Shut-down must leave the finished call alone: its discard count stays at 0, so a call that has
  // run is not discarded as well.
  Check(ran.runs == 1 && ran.discards == 0, "the call with a discard ran once");
  Check(discarded.runs == 0 && discarded.discards == 1, "the shut-down discarded the other once");
}

// Gives the timer a valid callback. The timer is set to 2 s and stopped straight after, with no
// message loop in between.
void WINAPI NeverCalled(uint32_t, uintptr_t) {}

void CheckProfileAndTimers(const Library& lib) {
  auto write = lib.Resolve<decltype(&VantorWritePrivateProfileString)>(kOrdinalWritePrivateProfileString);
  auto read = lib.Resolve<decltype(&VantorGetPrivateProfileString)>(kOrdinalGetPrivateProfileString);
  auto timerStart = lib.Resolve<decltype(&VantorTimerStart)>(kOrdinalTimerStart);
  auto timerStop = lib.Resolve<decltype(&VantorTimerStop)>(kOrdinalTimerStop);
  if (!write || !read || !timerStart || !timerStop) return;

  char directory[MAX_PATH];
  char path[MAX_PATH];
  // GetTempFileNameA creates the file it names, so the deletion belongs inside this block, where
  // path is known to be set.
  if (::GetTempPathA(sizeof directory, directory) != 0 &&
      ::GetTempFileNameA(directory, "voh", 0, path) != 0) {
    char value[kBlockBytes] = {};
    Check(write("Host", "Kind", "ordinal", path) == 1, "a profile value written by ordinal");
    // 7 is the length of "ordinal" without the terminating null, and fits easily in the 32 bytes
    // of value.
    Check(read("Host", "Kind", "", value, sizeof value, path) == 7 && std::strcmp(value, "ordinal") == 0,
          "and read back");
    ::DeleteFileA(path);
  }
  uint32_t id = 0;
  Check(timerStart(&id, kPumpMs, NeverCalled, 0) == VANTOR_OK, "a timer starts");
  // The && fixes the order: the first stop ends the live timer, and the second must be refused
  // because the id no longer names one.
  Check(timerStop(id) == VANTOR_OK && timerStop(id) == VANTOR_ERROR, "and stops once");
}

void CheckAddresses(const Library& lib) {
  auto makeAddr = lib.Resolve<decltype(&VantorMakeAddrByService)>(kOrdinalMakeAddrByService);
  auto n2h = lib.Resolve<decltype(&VantorChgWordN2H)>(kOrdinalChgWordN2H);
  auto toPyx = lib.Resolve<decltype(&VantorZebaddrToPyxaddr)>(kOrdinalZebaddrToPyxaddr);
  auto toZeb = lib.Resolve<decltype(&VantorPyxaddrToZebaddr)>(kOrdinalPyxaddrToZebaddr);
  if (!makeAddr || !n2h || !toPyx || !toZeb) return;

  Zebaddr zeb;
  // Only addr is filled in below; addr2 stays zero, which matters for the check of the way back.
  std::memset(&zeb, 0, sizeof zeb);
  zeb.addr.local.family = ZEB_FAMILY_LPT;
  std::strcpy(zeb.addr.local.portName, "LPT3:");
  Pyxaddr pyx;
  // The digit in the port name becomes the number: "LPT3:" gives 3.
  Check(toPyx(&zeb, &pyx) == VANTOR_OK && pyx.addr.localPort.portNumber == 3, "a local port converts");
  Zebaddr back;
  // The name is read from addr2, which the original address never had, so the conversion itself
  // must have filled the second slot.
  Check(toZeb(&pyx, &back) == VANTOR_OK && std::strcmp(back.addr2.local.portName, "LPT3:") == 0,
        "and back, into both slots");
  Zebaddr inet;
  std::memset(&inet, 0, sizeof inet);
  inet.addr.inet.family = ZEB_FAMILY_INET;
  // The same object is both input and output, so the export has to cope with its source being
  // overwritten. Because of the &&, the port is looked at only after a successful call.
  Check(makeAddr(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP, &inet, &inet) == VANTOR_OK &&
            n2h(inet.addr.inet.port) == kSnmpPort,
        "the SNMP service address, made in place");
}

}  // namespace

int main() {
  Library lib;
  Check(lib.Loaded(), "Vantor.dll loads");
  // Without the module there is nothing to resolve from, so the groups are skipped and the failed
  // load alone makes the exit code 1.
  if (lib.Loaded()) {
    CheckMemoryAndSystem(lib);
    CheckContexts(lib);
    CheckProfileAndTimers(lib);
    CheckAddresses(lib);
  }
  if (failures != 0) {
    std::printf("ordinal_host: %d checks failed\n", failures);
    return 1;
  }
  std::printf("ordinal_host: all checks passed\n");
  return 0;
}
