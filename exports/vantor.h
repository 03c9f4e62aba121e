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

/* ------------------------------------------------------------------------
 * One-shot timers
 * ------------------------------------------------------------------------ */

/* Called once on the thread that started the timer, inside its message
 * dispatching, with the id VantorTimerStart stored and the caller's value. */
typedef void (VANTOR_API* VantorTimerCallback)(uint32_t timerId, uint32_t userValue);
/* Stores the timer id only on success; a null callback fails. The id is
 * unique among pending timers of the process. */
VantorResult VANTOR_API VantorTimerStart(uint32_t* timerIdOut, uint32_t interval,
                                         VantorTimerCallback callback, uint32_t userValue);
/* Any thread may stop a timer. VANTOR_ERROR unless the timer is still
 * pending (not fired, not stopped); after VANTOR_OK it never calls back. */
VantorResult VANTOR_API VantorTimerStop(uint32_t timerId);

/* @functions-timer */

/* @functions-profile */

/* @functions-plugin */

/* @functions-addressing */

#endif /* _WIN32 */

#if defined(__cplusplus)
}
#endif

#endif /* VANTOR_H */
