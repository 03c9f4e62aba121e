/* A C host of Vantor.dll: start-up on the thread that runs the message loop,
 * a worker thread that hands a result back to the main context, a setting
 * kept in a profile file, and an address record. It exits 0 when every step
 * did what it should. */
#include <stdio.h>
#include <string.h>

#include <vantor.h>

enum { kWaitMs = 5000, kAnswer = 42 };

static volatile LONG answerOnMain = 0;
static DWORD mainThread = 0;

/* Runs on the main thread, in its message loop. */
static void VANTOR_API TakeAnswer(uintptr_t value, uintptr_t unused) {
  (void)unused;
  if (GetCurrentThreadId() == mainThread) InterlockedExchange(&answerOnMain, (LONG)value);
}

/* Runs on the worker thread. */
static void VANTOR_API Work(uintptr_t value, uintptr_t unused) {
  (void)unused;
  VantorYieldToMain(TakeAnswer, value * 2, 0);
}

/* The worker's context window receives messages nobody sends it here. */
static LRESULT VANTOR_API WorkerMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)window;
  (void)message;
  (void)wParam;
  (void)lParam;
  return 0;
}

static int PumpUntilAnswered(void) {
  DWORD start = GetTickCount();
  MSG msg;
  while (answerOnMain == 0 && GetTickCount() - start < kWaitMs) {
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  return answerOnMain == kAnswer;
}

static int UseWorker(void) {
  uint32_t worker = 0;
  HWND window = NULL;
  int ok;
  if (VantorThreadCreate(&worker, &window, WorkerMessages) != VANTOR_OK) return 0;
  ok = VantorChangeContext(worker, Work, kAnswer / 2, 0) == VANTOR_OK && PumpUntilAnswered();
  VantorThreadDestroy(worker);
  printf("worker %lu answered %ld on the main thread\n", (unsigned long)worker, (long)answerOnMain);
  return ok;
}

static int UseProfile(void) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  char name[64];
  int ok;
  if (GetTempPathA(sizeof directory, directory) == 0 || GetTempFileNameA(directory, "vch", 0, path) == 0)
    return 0;
  ok = VantorWritePrivateProfileString("Printer", "Name", "Front desk", path) == 1 &&
       VantorWritePrivateProfileInt("Printer", "Copies", 2, path) == 1 &&
       VantorGetPrivateProfileString("printer", "name", "", name, sizeof name, path) > 0 &&
       VantorGetPrivateProfileInt("Printer", "Copies", 0, path) == 2;
  printf("profile %s: [Printer] Name=%s\n", path, name);
  DeleteFileA(path);
  return ok;
}

static int UseAddress(void) {
  Zebaddr printer;
  Zebaddr snmp;
  memset(&printer, 0, sizeof printer);
  printer.protocol = ZEB_PROTOCOL_TCP;
  printer.addr.inet.family = ZEB_FAMILY_INET;
  printer.addr.inet.port = VantorChgWordH2N(9100);
  printer.addr.inet.address[0] = 192;
  printer.addr.inet.address[1] = 168;
  printer.addr.inet.address[2] = 1;
  printer.addr.inet.address[3] = 20;
  if (VantorMakeAddrByService(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP, &printer, &snmp) != VANTOR_OK) return 0;
  printf("SNMP of 192.168.1.20: protocol %u, port %u\n", (unsigned)snmp.protocol,
         (unsigned)VantorChgWordN2H(snmp.addr.inet.port));
  return snmp.protocol == ZEB_PROTOCOL_UDP && VantorChgWordN2H(snmp.addr.inet.port) == 161;
}

int main(void) {
  int ok;
  mainThread = GetCurrentThreadId();
  if (VantorStartup() != VANTOR_OK) {
    printf("c_host: VantorStartup failed\n");
    return 1;
  }
  ok = UseWorker();
  ok = UseProfile() && ok;
  ok = UseAddress() && ok;
  VantorShutdown();
  printf(ok ? "c_host: every step did what it should\n" : "c_host: a step failed\n");
  return ok ? 0 : 1;
}
