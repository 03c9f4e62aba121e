/* A C host that links Vantor.dll through its import library and calls a
 * spread of exports as an application would. It prints every failed check and
 * exits 1 when there was one. */
#include <stdio.h>
#include <string.h>

#include <vantor.h>

/* Only ever raised, by CHECK; main reads it once all the groups have run. */
static int failures = 0;

/* The do/while wrapper makes the macro one statement, so it can be followed by a semicolon
   anywhere. It evaluates the condition once and does not leave the function, which is why callers
   that go on to use a pointer test it again themselves. */
#define CHECK(condition)                                                        \
  do {                                                                          \
    if (!(condition)) {                                                         \
      printf("link_host: check failed at line %d: %s\n", __LINE__, #condition); \
      ++failures;                                                               \
    }                                                                           \
  } while (0)

enum { kBlockBytes = 64 };

static void CheckMemory(void) {
  unsigned char* block = (unsigned char*)VantorMemAlloc(0, kBlockBytes);
  CHECK(block != NULL);
  if (block == NULL) return;
  CHECK(block[0] == 0 && block[kBlockBytes - 1] == 0); /* zero-filled */
  CHECK(VantorIsBadWritePtr(block, kBlockBytes) == 0);
  /* The pattern marks the old contents before the block grows from 64 to 128 bytes. Byte 63, the
     last of the old size, must still hold 0x5A afterwards, which shows that the whole old block
     was kept. */
  memset(block, 0x5A, kBlockBytes);
  block = (unsigned char*)VantorMemReAlloc(block, 2 * kBlockBytes);
  CHECK(block != NULL);
  if (block == NULL) return;
  CHECK(block[kBlockBytes - 1] == 0x5A);
  CHECK(VantorMemFree(block) == VANTOR_OK);
}

static void CheckLockAndSystem(void) {
  VantorLockHandle lock = NULL;
  uint32_t platform = 0, major = 0, minor = 0;
  VantorCSCreate(&lock);
  CHECK(lock != NULL);
  VantorCSEnter(lock);
  /* A second entry by the owning thread must not block. Each entry needs its own leave, so two
     leaves come before the delete. */
  VantorCSEnter(lock); /* recursive */
  VantorCSLeave(lock);
  VantorCSLeave(lock);
  VantorCSDelete(lock);
  CHECK(VantorGetOsVersion(&platform, &major, &minor) == VANTOR_OK);
  CHECK(major != 0);
  CHECK(VantorGetTickCount() != 0);
  CHECK(VantorGetDebugLevel() == 0);
  /* There is no result to check: the line shows that the export with variable arguments links and
     returns. */
  VantorDebugTraceX("ignored %d", 1);
}

/* Raised with InterlockedIncrement and polled by the message loop in CheckContexts. */
static volatile LONG callsOnMain = 0;
/* Set at the top of CheckContexts, before a call can be marshalled, because the callback compares
   against it. */
static DWORD mainThread = 0;

/* The count rises only on the right thread with 7 and 8 in that order, so one counter covers the
   thread and both arguments. */
static void WINAPI CountCallOnMain(uintptr_t first, uintptr_t second) {
  if (GetCurrentThreadId() == mainThread && first == 7 && second == 8) InterlockedIncrement(&callsOnMain);
}

/* Start-up makes this thread the main context; a call marshalled to it runs
 * in its message loop. */
static void CheckContexts(void) {
  enum { kPumpMs = 2000 };
  uint32_t self = 0;
  DWORD start;
  MSG msg;
  mainThread = GetCurrentThreadId();
  /* This has to come before VantorStartup. The refused call must not turn up later either: the
     count checked after the loop would then be 2. */
  CHECK(VantorYieldToMain(CountCallOnMain, 7, 8) == VANTOR_ERROR); /* not started */
  CHECK(VantorStartup() == VANTOR_OK);
  CHECK(VantorGetContext(&self) == VANTOR_OK && self == mainThread);
  CHECK(VantorYieldToMain(CountCallOnMain, 7, 8) == VANTOR_OK);
  start = GetTickCount();
  /* The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
     is 32 ms. The loop ends at the first counted call or after 2 s. */
  while (callsOnMain == 0 && GetTickCount() - start < kPumpMs) {
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  CHECK(callsOnMain == 1);
  CHECK(VantorShutdown() == VANTOR_OK);
}

static volatile LONG timerCalls = 0;
static volatile LONG timerValue = 0;

static void WINAPI CountTimer(uint32_t timerId, uintptr_t userValue) {
  (void)timerId;
  InterlockedIncrement(&timerCalls);
  InterlockedExchange(&timerValue, (LONG)userValue);
}

/* A one-shot timer fires in this thread's message loop, once. */
static void CheckTimer(void) {
  enum { kIntervalMs = 20, kPumpMs = 2000, kUserValue = 99 };
  uint32_t id = 0;
  DWORD start;
  MSG msg;
  CHECK(VantorTimerStart(&id, kIntervalMs, CountTimer, kUserValue) == VANTOR_OK);
  start = GetTickCount();
  while (timerCalls == 0 && GetTickCount() - start < kPumpMs) {
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  /* The loop stops as soon as one call is seen, and 99 must have come through as the user value. */
  CHECK(timerCalls == 1 && timerValue == kUserValue);
  CHECK(VantorTimerStop(id) == VANTOR_ERROR); /* fired already */
}

/* A named profile file: written, read back and removed. */
static void CheckProfile(void) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  char value[64];
  CHECK(GetTempPathA(sizeof directory, directory) != 0);
  /* With 0 as the unique number, Windows picks a free name and creates the file, so it exists
     before the first write and has to be deleted at the end. */
  CHECK(GetTempFileNameA(directory, "vlh", 0, path) != 0);
  CHECK(VantorWritePrivateProfileString("Host", "Name", "link host", path) == 1);
  CHECK(VantorWritePrivateProfileInt("Host", "Count", 12, path) == 1);
  /* 9 is the length of "link host" without its terminating null. */
  CHECK(VantorGetPrivateProfileString("Host", "Name", "", value, sizeof value, path) == 9);
  CHECK(strcmp(value, "link host") == 0);
  /* Section and key were written as "Host" and "Count"; reading them in lower case shows that the
     lookup ignores case. */
  CHECK(VantorGetPrivateProfileInt("host", "count", 0, path) == 12);
  DeleteFileA(path);
}

static void CheckAddresses(void) {
  Zebaddr zeb;
  Pyxaddr pyx;
  Zebaddr made;
  /* Clearing the whole structure gives the fields not set below, such as the port, a known value. */
  memset(&zeb, 0, sizeof zeb);
  zeb.protocol = ZEB_PROTOCOL_TCP;
  zeb.addr.inet.family = ZEB_FAMILY_INET;
  zeb.addr.inet.address[0] = 10;
  CHECK(VantorGetAddrID(&zeb) == ZEB_FAMILY_INET);
  /* pyx starts uninitialised, so its address is read only after the conversion has returned
     VANTOR_OK; the && keeps that order. */
  CHECK(VantorZebaddrToPyxaddr(&zeb, &pyx) == VANTOR_OK && pyx.addr.inet.address[0] == 10);
  CHECK(VantorMakeAddrByService(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP, &zeb, &made) == VANTOR_OK);
  /* The input said TCP, but the datagram socket type makes the result UDP. The port is stored in
     network order, so 161 (0x00A1) reads as 0xA100 on a little-endian machine until it is swapped
     back. */
  CHECK(made.protocol == ZEB_PROTOCOL_UDP && VantorChgWordN2H(made.addr.inet.port) == 161);
  /* The expected value assumes a little-endian host, where the four bytes are reversed. */
  CHECK(VantorChgDWordH2N(0x01020304u) == 0x04030201u);
}

static void CheckPlugInSearch(void) {
  PlugInFindData search;
  memset(&search, 0, sizeof search);
  /* A nonzero kind goes in so that the 0 expected after the failed search must have been written
     by the call. */
  search.kind = 2; /* no such kind */
  CHECK(VantorFindPlugIn(&search) == VANTOR_ERROR && search.kind == 0);
  CHECK(VantorFreePlugIn(256) == VANTOR_ERROR);
}

int main(void) {
  CheckMemory();
  CheckLockAndSystem();
  CheckContexts();
  CheckTimer();
  CheckProfile();
  CheckAddresses();
  CheckPlugInSearch();
  /* The exit code is 1 however many checks failed; the count is only printed. */
  if (failures != 0) {
    printf("link_host: %d checks failed\n", failures);
    return 1;
  }
  printf("link_host: all checks passed\n");
  return 0;
}
