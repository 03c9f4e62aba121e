// A C++ host of Vantor.dll through its C interface: the start-up held by a
// scoped object, a one-shot timer fired in the message loop, the plug-ins of
// one kind beside the library, and the service look-up. It exits 0 when every
// step did what it should.
#include <winsock2.h>

#include <cstdio>
#include <cstring>

#include <vantor.h>

namespace {

constexpr uint32_t kTimerMs = 20;
constexpr DWORD kWaitMs = 5000;
constexpr uint32_t kTimerValue = 7;
constexpr uint32_t kPrinterDriverKind = 12;  // a plug-in kind; files "*.zxt"

// VantorStartup for the life of the object, on the thread that pumps messages.
class LibrarySession {
 public:
  LibrarySession() : started_(VantorStartup() == VANTOR_OK) {}
  ~LibrarySession() {
    if (started_) VantorShutdown();
  }
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_;
};

volatile LONG timerValue = 0;

void VANTOR_API OnTimer(uint32_t /*timerId*/, uint32_t value) { ::InterlockedExchange(&timerValue, LONG(value)); }

bool UseTimer() {
  uint32_t id = 0;
  if (VantorTimerStart(&id, kTimerMs, OnTimer, kTimerValue) != VANTOR_OK) return false;
  const DWORD start = ::GetTickCount();
  MSG msg;
  while (timerValue == 0 && ::GetTickCount() - start < kWaitMs) {
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(1);
  }
  std::printf("timer %u called back with %ld\n", unsigned(id), long(timerValue));
  return timerValue == LONG(kTimerValue);
}

bool UsePlugIns() {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = kPrinterDriverKind;
  unsigned found = 0;
  while (VantorFindPlugIn(&search) == VANTOR_OK) {
    std::printf("plug-in %s\n", search.filePath);
    ++found;
  }
  VantorFindPlugInClose(&search);
  std::printf("%u plug-in(s) of kind %u beside the library\n", found, unsigned(kPrinterDriverKind));
  return true;  // finding none is no failure here
}

bool UseServiceLookup() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;  // the host starts Windows Sockets
  NetServiceInfo info;
  const VantorResult result = VantorGetNetServiceInfo("snmp", "udp", &info);
  ::WSACleanup();
  if (result != VANTOR_OK) return false;
  std::printf("service %s/%s: port %u\n", info.serviceName, info.protocolName, unsigned(VantorChgWordN2H(info.port)));
  return VantorChgWordN2H(info.port) == 161;
}

}  // namespace

int main() {
  LibrarySession session;
  if (!session.Started()) {
    std::printf("cpp_host: VantorStartup failed\n");
    return 1;
  }
  bool ok = UseTimer();
  ok = UsePlugIns() && ok;
  ok = UseServiceLookup() && ok;
  std::printf(ok ? "cpp_host: every step did what it should\n" : "cpp_host: a step failed\n");
  return ok ? 0 : 1;
}
