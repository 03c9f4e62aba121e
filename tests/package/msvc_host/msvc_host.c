/* A host built for the MSVC ABI (clang --target=i686-pc-windows-msvc, linked
 * by lld-link at its defaults, /SAFESEH among them) against Vantor.lib. No
 * MSVC C runtime is at hand, so it links none: its own entry point, and only
 * kernel32 calls besides the library's. It writes one line per failed check
 * and a closing line, and exits with the number of failures. */
#include <vantor.h>

static HANDLE output;
static unsigned failures;

static void Write(const char* text) {
  DWORD length = 0;
  DWORD written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(output, text, length, &written, NULL);
}

static void Check(int condition, const char* what) {
  if (condition) return;
  Write("msvc_host: check failed: ");
  Write(what);
  Write("\r\n");
  ++failures;
}

static volatile LONG timerCalls; /* the timer calls back on this thread */

static void VANTOR_API CountTimer(uint32_t timerId, uintptr_t userValue) {
  (void)timerId;
  if (userValue == 5) ++timerCalls;
}

/* A stdcall export with arguments, one with none, the two cdecl ones, and a
 * timer through the message loop: the decorations and both calling
 * conventions as MSVC callers use them. */
static void CheckCalls(void) {
  enum { kIntervalMs = 10, kPumpMs = 2000, kUserValue = 5, kBlockBytes = 16 };
  uint32_t self = 0;
  uint32_t timerId = 0;
  void* block;
  DWORD start;
  MSG msg;
  Check(VantorStartup() == VANTOR_OK, "VantorStartup");
  Check(VantorGetContext(&self) == VANTOR_OK && self == GetCurrentThreadId(), "VantorGetContext");
  Check(VantorChgWordH2N(0x0102) == 0x0201, "VantorChgWordH2N");
  block = VantorMemAlloc(0, kBlockBytes);
  Check(block != NULL && VantorIsBadWritePtr(block, kBlockBytes) == 0,
        "VantorMemAlloc and VantorIsBadWritePtr");
  Check(VantorMemFree(block) == VANTOR_OK, "VantorMemFree");
  VantorDebugTraceX("%d %d", 1, 2);
  Check(VantorTimerStart(&timerId, kIntervalMs, CountTimer, kUserValue) == VANTOR_OK, "VantorTimerStart");
  start = GetTickCount();
  while (timerCalls == 0 && GetTickCount() - start < kPumpMs) {
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  Check(timerCalls == 1, "the timer fired once");
  Check(VantorShutdown() == VANTOR_OK, "VantorShutdown");
}

void __cdecl HostMain(void) {
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  CheckCalls();
  Write(failures == 0 ? "msvc_host: all checks passed\r\n" : "msvc_host: checks failed\r\n");
  ExitProcess(failures);
}
