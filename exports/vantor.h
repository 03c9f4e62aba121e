/*
 * vantor.h - public interface of Vantor.dll, the core services library of the
 * printer-management suite.
 *
 * C and C++ callers include this header and link the import library (or load
 * the DLL and resolve by ordinal). Every function uses the standard Windows
 * calling convention except VantorIsBadWritePtr and VantorDebugTraceX, whose
 * callers remove the arguments. Results are codes; nothing is thrown.
 *
 * On platforms other than Windows only the records and constants are
 * declared, so that the platform-neutral parts can be built and tested there.
 */
#ifndef VANTOR_H
#define VANTOR_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#define VANTOR_API WINAPI
#define VANTOR_CDECL __cdecl
#endif

#if defined(__cplusplus)
#define VANTOR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define VANTOR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------
 * Result codes
 * ------------------------------------------------------------------------ */

typedef uint32_t VantorResult;

#define VANTOR_OK            ((VantorResult)0x00000000u)
#define VANTOR_ERROR         ((VantorResult)0x80000000u)
#define VANTOR_ERROR_SYSTEM  ((VantorResult)0x80000005u) /* a system call or look-up failed */
#define VANTOR_ERROR_PARAM   ((VantorResult)0x80000006u) /* a required pointer is null */
#define VANTOR_ERROR_TIMEOUT ((VantorResult)0x800000FFu) /* a sent message timed out */

/* ------------------------------------------------------------------------
 * Records that cross the interface (fixed byte layouts)
 * ------------------------------------------------------------------------ */

/* Plug-in search: one record per search, allocated by the caller and passed to
 * every call of that search and to VantorLoadPlugIn. The layout is the 32-bit
 * Windows one; elsewhere the record is only declared, with the same layout. */
#define VANTOR_PLUGIN_PATH_LENGTH 260 /* characters of filePath, terminator included */

#if defined(_WIN32)
typedef HANDLE PlugInSearchHandle;
typedef WIN32_FIND_DATAA PlugInFileData;
#else
typedef uint32_t PlugInSearchHandle;
typedef struct PlugInFileTime {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
} PlugInFileTime;
typedef struct PlugInFileData {
  uint32_t dwFileAttributes;
  PlugInFileTime ftCreationTime;
  PlugInFileTime ftLastAccessTime;
  PlugInFileTime ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char cFileName[VANTOR_PLUGIN_PATH_LENGTH];
  char cAlternateFileName[14];
} PlugInFileData;
#endif

typedef struct PlugInFindData {
  uint32_t kind;                 /* kind code to search for; every search call sets it to 0 */
  uint32_t handle;               /* plug-in handle from VantorLoadPlugIn (1 to 255), or 0 */
  PlugInSearchHandle findHandle; /* the directory search; INVALID_HANDLE_VALUE when it found nothing */
  char filePath[VANTOR_PLUGIN_PATH_LENGTH]; /* full path of the file found last */
  PlugInFileData findData;       /* the system's data of the file found last */
} PlugInFindData;

VANTOR_STATIC_ASSERT(sizeof(PlugInSearchHandle) == 4, "a search handle is 32 bits");
VANTOR_STATIC_ASSERT(sizeof(PlugInFileData) == 320, "PlugInFileData size");
VANTOR_STATIC_ASSERT(offsetof(PlugInFileData, cFileName) == 44, "PlugInFileData.cFileName");
VANTOR_STATIC_ASSERT(offsetof(PlugInFileData, cAlternateFileName) == 304,
                     "PlugInFileData.cAlternateFileName");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, kind) == 0, "PlugInFindData.kind");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, handle) == 4, "PlugInFindData.handle");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, findHandle) == 8, "PlugInFindData.findHandle");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, filePath) == 12, "PlugInFindData.filePath");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, findData) == 272, "PlugInFindData.findData");
VANTOR_STATIC_ASSERT(sizeof(PlugInFindData) == 592, "PlugInFindData size");

/* @records-plugin */

/* @records-addressing */

#if defined(_WIN32)

/* ------------------------------------------------------------------------
 * Lifecycle and debug
 * ------------------------------------------------------------------------ */

/* @functions-lifecycle */

/* Debug exports: they take their arguments and do nothing. VantorAssert and
 * VantorDebugSetModuleName are one function exported under two names. */
void VANTOR_API VantorAssert(uint32_t first, uint32_t second, uint32_t third);
void VANTOR_API VantorDebugSetModuleName(uint32_t first, uint32_t second, uint32_t third);
void VANTOR_API VantorDebugSetModuleID(uint32_t first, uint32_t second, uint32_t third);
void VANTOR_CDECL VantorDebugTraceX(const char* format, ...);
uint16_t VANTOR_API VantorGetDebugLevel(void);

/* ------------------------------------------------------------------------
 * Memory, locks, registry, system version, tick count and sleep
 * ------------------------------------------------------------------------ */

/* Memory blocks are zero-filled moveable global memory, locked for life. */
void* VANTOR_API VantorMemAlloc(uint32_t ignored, uint32_t size);
void* VANTOR_API VantorMemReAlloc(void* block, uint32_t size);
VantorResult VANTOR_API VantorMemFree(void* block);
/* 1 when the range is not writable or the pointer is null, else 0. */
uint32_t VANTOR_CDECL VantorIsBadWritePtr(void* pointer, uint32_t size);

/* A recursive lock; VantorCSCreate stores null when it cannot make one. The
 * other three accept null and do nothing. */
typedef void* VantorLockHandle;
void VANTOR_API VantorCSCreate(VantorLockHandle* lockOut);
void VANTOR_API VantorCSDelete(VantorLockHandle lock);
void VANTOR_API VantorCSEnter(VantorLockHandle lock);
void VANTOR_API VantorCSLeave(VantorLockHandle lock);

VantorResult VANTOR_API VantorRegOpenKey(HKEY key, const char* subKey, DWORD options,
                                         REGSAM access, HKEY* keyOut);
VantorResult VANTOR_API VantorRegQueryValue(HKEY key, const char* valueName, DWORD* reserved,
                                            DWORD* typeOut, BYTE* data, DWORD* sizeInOut);
VantorResult VANTOR_API VantorRegCloseKey(HKEY key);
VantorResult VANTOR_API VantorGetRegValue(HKEY root, const char* subKey, const char* valueName,
                                          DWORD* typeOut, BYTE* data, DWORD* sizeInOut);

VantorResult VANTOR_API VantorGetOsVersion(uint32_t* platformIdOut, uint32_t* majorOut,
                                           uint32_t* minorOut);
/* Milliseconds since system start; never 0. */
uint32_t VANTOR_API VantorGetTickCount(void);
/* A time of 0 returns at once without giving up the time slice. */
void VANTOR_API VantorSleep(uint32_t milliseconds);

/* @functions-context */

/* @functions-timer */

/* @functions-profile */

/* Plug-ins. Set `kind` in the record, then call VantorFindPlugIn (the
 * library's own directory) or VantorFindPlugInEx until it gives VANTOR_ERROR,
 * reading filePath or calling VantorLoadPlugIn after each VANTOR_OK; end with
 * VantorFindPlugInClose (0 when the search handle was closed, else -1). A
 * loaded plug-in outlives its search; VantorFreePlugIn unloads it by handle. */
VantorResult VANTOR_API VantorFindPlugIn(PlugInFindData* search);
VantorResult VANTOR_API VantorFindPlugInEx(PlugInFindData* search, const char* directory);
int32_t VANTOR_API VantorFindPlugInClose(PlugInFindData* search);
VantorResult VANTOR_API VantorLoadPlugIn(PlugInFindData* search, uint16_t count, const char* const* names,
                                         FARPROC* procs);
VantorResult VANTOR_API VantorFreePlugIn(uint32_t handle);

/* @functions-plugin */

/* @functions-addressing */

#endif /* _WIN32 */

#if defined(__cplusplus)
}
#endif

#endif /* VANTOR_H */
