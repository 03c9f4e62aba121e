/* A C host that links Vantor.dll through its import library and calls a
 * spread of exports as an application would. It prints every failed check and
 * exits 1 when there was one. */
#include <stdio.h>
#include <string.h>

#include <vantor.h>

static int failures = 0;

#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      printf("link_host: check failed at line %d: %s\n", __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

enum { kBlockBytes = 64 };

static void CheckMemory(void) {
  unsigned char* block = (unsigned char*)VantorMemAlloc(0, kBlockBytes);
  CHECK(block != NULL);
  if (block == NULL) return;
  CHECK(block[0] == 0 && block[kBlockBytes - 1] == 0); /* zero-filled */
  CHECK(VantorIsBadWritePtr(block, kBlockBytes) == 0);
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
  VantorCSEnter(lock); /* recursive */
  VantorCSLeave(lock);
  VantorCSLeave(lock);
  VantorCSDelete(lock);
  CHECK(VantorGetOsVersion(&platform, &major, &minor) == VANTOR_OK);
  CHECK(major != 0);
  CHECK(VantorGetTickCount() != 0);
  CHECK(VantorGetDebugLevel() == 0);
  VantorDebugTraceX("ignored %d", 1);
}

int main(void) {
  CheckMemory();
  CheckLockAndSystem();
  if (failures != 0) {
    printf("link_host: %d checks failed\n", failures);
    return 1;
  }
  printf("link_host: all checks passed\n");
  return 0;
}
