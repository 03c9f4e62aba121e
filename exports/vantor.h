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
  PlugInSearchHandle findHandle; /* the directory search; INVALID_HANDLE_VALUE when it found nothing or is closed */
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

/* Family codes: the first 16-bit field of every address slot, in host order.
 * The local families name printer ports; a Zebaddr holds only ZEB_FAMILY_LPT. */
#define ZEB_FAMILY_INET        ((uint16_t)2)      /* Internet socket address (AF_INET) */
#define ZEB_FAMILY_IPX         ((uint16_t)6)      /* IPX socket address (AF_IPX) */
#define ZEB_FAMILY_APPLETALK   ((uint16_t)16)     /* AppleTalk socket address (AF_APPLETALK) */
#define ZEB_FAMILY_LPT         ((uint16_t)0x9707) /* local port "LPTn:" */
#define ZEB_FAMILY_LPT_USB     ((uint16_t)0x9807) /* local port "LPT_USBn:" (Pyxaddr only) */
#define ZEB_FAMILY_LPT_DOT_USB ((uint16_t)0x980A) /* local port "LPT.USBn:" (Pyxaddr only) */
#define ZEB_FAMILY_USB         ((uint16_t)0x9901) /* local port "USBnnn" (Pyxaddr only) */

/* Protocol numbers of network addresses (the records' `protocol`). */
#define ZEB_PROTOCOL_TCP ((uint16_t)6)
#define ZEB_PROTOCOL_UDP ((uint16_t)17)
#define ZEB_PROTOCOL_IPX ((uint16_t)1000)

/* Service numbers of VantorMakeAddrByService; 3 to 10 are not services. */
#define ZEB_SERVICE_SNMP      ((uint16_t)1)  /* Internet port 161, IPX socket 0x900F */
#define ZEB_SERVICE_SNMP_TRAP ((uint16_t)2)  /* Internet port 162, IPX socket 0x9010 */
#define ZEB_SERVICE_SUITE     ((uint16_t)11) /* Internet port and IPX socket 47545 (0xB9B9) */
#define ZEB_SERVICE_ANY_PORT  ((uint16_t)12) /* port or socket number 0 */

/* The one socket type VantorMakeAddrByService tells apart (SOCK_DGRAM). */
#define ZEB_SOCKET_DATAGRAM ((uint16_t)2)

#define ZEB_SOCKADDR_SIZE          16 /* a Windows Sockets socket address */
#define ZEBADDR_SLOT_SIZE          26
#define ZEBADDR_PORT_NAME_SIZE     22
#define PYXADDR_SLOT_SIZE          16
#define PYXADDR_PORT_NAME_SIZE     14
#define NET_SERVICE_NAME_SIZE      64
#define NET_PROTOCOL_NAME_SIZE     64

/* Internet socket address; port and address in network byte order. */
typedef struct ZebInetAddress {
  uint16_t family; /* ZEB_FAMILY_INET */
  uint16_t port;
  uint8_t address[4];
  uint8_t zero[8];
} ZebInetAddress;
VANTOR_STATIC_ASSERT(sizeof(ZebInetAddress) == ZEB_SOCKADDR_SIZE, "ZebInetAddress is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, family) == 0, "ZebInetAddress.family at 0");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, port) == 2, "ZebInetAddress.port at 2");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, address) == 4, "ZebInetAddress.address at 4");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, zero) == 8, "ZebInetAddress.zero at 8");

/* IPX socket address; socket number in network byte order. */
typedef struct ZebIpxAddress {
  uint16_t family; /* ZEB_FAMILY_IPX */
  uint8_t network[4];
  uint8_t node[6];
  uint16_t socketNumber;
  uint8_t unused[2]; /* an IPX socket address is 14 bytes */
} ZebIpxAddress;
VANTOR_STATIC_ASSERT(sizeof(ZebIpxAddress) == ZEB_SOCKADDR_SIZE, "ZebIpxAddress is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, family) == 0, "ZebIpxAddress.family at 0");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, network) == 2, "ZebIpxAddress.network at 2");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, node) == 6, "ZebIpxAddress.node at 6");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, socketNumber) == 12, "ZebIpxAddress.socketNumber at 12");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, unused) == 14, "ZebIpxAddress.unused at 14");

/* A local printer port in a Zebaddr slot. */
typedef struct ZebaddrLocalPort {
  uint16_t family; /* ZEB_FAMILY_LPT */
  uint16_t port;   /* only its low 8 bits survive a conversion */
  char portName[ZEBADDR_PORT_NAME_SIZE];
} ZebaddrLocalPort;
VANTOR_STATIC_ASSERT(sizeof(ZebaddrLocalPort) == ZEBADDR_SLOT_SIZE, "ZebaddrLocalPort is 26 bytes");
VANTOR_STATIC_ASSERT(offsetof(ZebaddrLocalPort, family) == 0, "ZebaddrLocalPort.family at 0");
VANTOR_STATIC_ASSERT(offsetof(ZebaddrLocalPort, port) == 2, "ZebaddrLocalPort.port at 2");
VANTOR_STATIC_ASSERT(offsetof(ZebaddrLocalPort, portName) == 4, "ZebaddrLocalPort.portName at 4");

/* A Zebaddr slot: a socket address in its first 16 bytes, or a local port. */
typedef union ZebaddrSlot {
  uint8_t bytes[ZEBADDR_SLOT_SIZE];
  uint16_t family;
  ZebInetAddress inet;
  ZebIpxAddress ipx;
  ZebaddrLocalPort local;
} ZebaddrSlot;
VANTOR_STATIC_ASSERT(sizeof(ZebaddrSlot) == ZEBADDR_SLOT_SIZE, "ZebaddrSlot is 26 bytes");

/* The suite's own address record. */
typedef struct Zebaddr {
  uint16_t protocol;
  ZebaddrSlot addr;
  ZebaddrSlot addr2;
} Zebaddr;
VANTOR_STATIC_ASSERT(sizeof(Zebaddr) == 54, "Zebaddr is 54 bytes");
VANTOR_STATIC_ASSERT(offsetof(Zebaddr, protocol) == 0, "Zebaddr.protocol at 0");
VANTOR_STATIC_ASSERT(offsetof(Zebaddr, addr) == 2, "Zebaddr.addr at 2");
VANTOR_STATIC_ASSERT(offsetof(Zebaddr, addr2) == 28, "Zebaddr.addr2 at 28");

/* A local port in a Pyxaddr takes both slots: the number and class in the
 * first, the name in the second. */
typedef struct PyxaddrLocalPort {
  uint16_t family; /* one of the four local families */
  uint8_t portNumber;
  uint8_t portLow;
  uint16_t protocolClass;
  uint8_t zero[10];
} PyxaddrLocalPort;
VANTOR_STATIC_ASSERT(sizeof(PyxaddrLocalPort) == PYXADDR_SLOT_SIZE, "PyxaddrLocalPort is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, family) == 0, "PyxaddrLocalPort.family at 0");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, portNumber) == 2, "PyxaddrLocalPort.portNumber at 2");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, portLow) == 3, "PyxaddrLocalPort.portLow at 3");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, protocolClass) == 4, "PyxaddrLocalPort.protocolClass at 4");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, zero) == 6, "PyxaddrLocalPort.zero at 6");

typedef struct PyxaddrLocalName {
  uint16_t family; /* ZEB_FAMILY_LPT */
  char portName[PYXADDR_PORT_NAME_SIZE];
} PyxaddrLocalName;
VANTOR_STATIC_ASSERT(sizeof(PyxaddrLocalName) == PYXADDR_SLOT_SIZE, "PyxaddrLocalName is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalName, family) == 0, "PyxaddrLocalName.family at 0");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalName, portName) == 2, "PyxaddrLocalName.portName at 2");

typedef union PyxaddrSlot {
  uint8_t bytes[PYXADDR_SLOT_SIZE];
  uint16_t family;
  ZebInetAddress inet;
  ZebIpxAddress ipx;
  PyxaddrLocalPort localPort; /* first slot of a local port */
  PyxaddrLocalName localName; /* second slot of a local port */
} PyxaddrSlot;
VANTOR_STATIC_ASSERT(sizeof(PyxaddrSlot) == PYXADDR_SLOT_SIZE, "PyxaddrSlot is 16 bytes");

/* The compact address record: two slots of socket-address size. */
typedef struct Pyxaddr {
  uint16_t protocol;
  PyxaddrSlot addr;
  PyxaddrSlot addr2;
} Pyxaddr;
VANTOR_STATIC_ASSERT(sizeof(Pyxaddr) == 34, "Pyxaddr is 34 bytes");
VANTOR_STATIC_ASSERT(offsetof(Pyxaddr, protocol) == 0, "Pyxaddr.protocol at 0");
VANTOR_STATIC_ASSERT(offsetof(Pyxaddr, addr) == 2, "Pyxaddr.addr at 2");
VANTOR_STATIC_ASSERT(offsetof(Pyxaddr, addr2) == 18, "Pyxaddr.addr2 at 18");

/* What VantorGetNetServiceInfo reports about a service. */
typedef struct NetServiceInfo {
  uint16_t port;   /* network byte order */
  uint16_t family; /* ZEB_FAMILY_INET for "udp", "UDP", "tcp" or "TCP", else 0 */
  uint16_t reserved; /* never written */
  char serviceName[NET_SERVICE_NAME_SIZE];   /* cut to fit, always terminated */
  char protocolName[NET_PROTOCOL_NAME_SIZE]; /* cut to fit, always terminated */
} NetServiceInfo;
VANTOR_STATIC_ASSERT(sizeof(NetServiceInfo) == 134, "NetServiceInfo is 134 bytes");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, port) == 0, "NetServiceInfo.port at 0");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, family) == 2, "NetServiceInfo.family at 2");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, reserved) == 4, "NetServiceInfo.reserved at 4");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, serviceName) == 6, "NetServiceInfo.serviceName at 6");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, protocolName) == 70, "NetServiceInfo.protocolName at 70");

/* @records-addressing */

#if defined(_WIN32)

/* ------------------------------------------------------------------------
 * Lifecycle and debug
 * ------------------------------------------------------------------------ */

/* Reference-counted start-up and shut-down: only the first VantorStartup and
 * the last VantorShutdown do work. The first start-up makes the calling thread
 * the main context, which must run a message loop; the last shut-down must be
 * made on that same thread. VantorShutdown always returns VANTOR_OK. */
VantorResult VANTOR_API VantorStartup(void);
VantorResult VANTOR_API VantorShutdown(void);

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

/* Memory blocks are zero-filled moveable global memory, locked for life.
 * VantorMemAlloc of size 0 gives null. VantorMemReAlloc gives null when it
 * cannot resize (also for size 0); the block then stays as it was. */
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

/* ------------------------------------------------------------------------
 * Worker threads, contexts, messages and marshalled calls
 * ------------------------------------------------------------------------ */

/* Thread message that ends a worker's message loop; window message that
 * carries a marshalled call. Both are reserved: never pass them to the
 * message functions below. */
#define VANTOR_WM_CONTEXT_STOP 0x8009u /* WM_APP + 9 */
#define VANTOR_WM_CONTEXT_CALL 0x800Au /* WM_APP + 10 */

/* Receives a context window's ordinary messages on the context's thread; a
 * result of 0 hands the message on to DefWindowProcA. */
typedef LRESULT(VANTOR_API* VantorMessageHandler)(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
/* A marshalled call; it runs on the target context's thread. */
typedef void(VANTOR_API* VantorContextCallProc)(uint32_t first, uint32_t second);

/* Starts a worker thread that owns a context window with this handler. On
 * failure 0 is stored through threadIdOut (nothing for a null handler) and
 * windowOut is not written. */
VantorResult VANTOR_API VantorThreadCreate(uint32_t* threadIdOut, HWND* windowOut,
                                           VantorMessageHandler handler);
/* Stops a worker after what is already queued for it and waits for it (at
 * most 30 s), handling messages sent to the calling thread meanwhile.
 * VANTOR_OK once it has ended (also for an id that names no worker);
 * VANTOR_ERROR_TIMEOUT when it still runs after the wait: it ends on its own
 * once its handler returns. Not meant to be called by the worker itself: a
 * worker that does so only asks for its stop, and a later call by another
 * thread still waits for it. */
VantorResult VANTOR_API VantorThreadDestroy(uint32_t threadId);

/* Messages to the context window of a thread; the message's result is
 * discarded. VANTOR_ERROR when the thread has no context window. */
VantorResult VANTOR_API VantorSendMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam);
VantorResult VANTOR_API VantorPostMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam);
/* SendMessageTimeoutA to a thread's context window: VANTOR_OK, VANTOR_ERROR
 * (no context window), VANTOR_ERROR_TIMEOUT or VANTOR_ERROR_SYSTEM. */
VantorResult VANTOR_API VantorSendMessageTimeout(uint32_t threadId, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT flags, UINT timeoutMs,
                                                 DWORD_PTR* resultOut);

/* The calling thread's id, whether or not it owns a context window. */
VantorResult VANTOR_API VantorGetContext(uint32_t* threadIdOut);
/* Binds an instance value (not 0) to a thread id (0: the calling thread),
 * once and for good. */
VantorResult VANTOR_API VantorBindInstanceToContext(uint32_t instance, uint32_t threadId);

/* Marshalled calls: queued to the target context and run there later, in the
 * order posted. VANTOR_ERROR for a null function or a missing context. */
VantorResult VANTOR_API VantorChangeContext(uint32_t threadId, VantorContextCallProc function,
                                            uint32_t first, uint32_t second);
VantorResult VANTOR_API VantorChangeContextByInstance(uint32_t instance,
                                                      VantorContextCallProc function,
                                                      uint32_t first, uint32_t second);
/* To the main context; fails while the library is not started. */
VantorResult VANTOR_API VantorYieldToMain(VantorContextCallProc function, uint32_t first,
                                          uint32_t second);
/* To the calling thread's own context, after the message now being handled. */
VantorResult VANTOR_API VantorYield(VantorContextCallProc function, uint32_t first,
                                    uint32_t second);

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

/* ------------------------------------------------------------------------
 * Profile: the library's own file ("zebqrv.dat") and caller-named files
 *
 * A null section in a string read lists the section names, a null key the
 * keys of the section. Writers give 1 or 0, integer readers the value or the
 * default, string readers a count of characters. Readers accept plain files
 * and the scrambled formats "0x0300" and "0x0200".
 * ------------------------------------------------------------------------ */

/* Locates "zebqrv.dat": the module's directory, then the registered one;
 * where neither holds a readable file, the file beside the module is named, so
 * that the first write creates it there. Always 1. */
int32_t VANTOR_API VantorInitializeProfile(HMODULE module);
int32_t VANTOR_API VantorWriteProfileInt(const char* section, const char* key, int32_t value);
int32_t VANTOR_API VantorWriteProfileString(const char* section, const char* key, const char* value);
int32_t VANTOR_API VantorGetProfileInt(const char* section, const char* key, int32_t defaultValue);
int32_t VANTOR_API VantorGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size);
/* The section is sectionBase followed by the number ("%s%02d"). */
int32_t VANTOR_API VantorGetProfileIntEx(const char* sectionBase, int32_t number, const char* key, int32_t defaultValue);
int32_t VANTOR_API VantorGetProfileStringEx(const char* sectionBase, int32_t number, const char* key, const char* defaultValue, char* out, uint32_t size);

/* Caller-named files; pathOut receives the file's path in the library's or the
 * registered directory (an empty text when no candidate fits). */
int32_t VANTOR_API VantorPrivateIntializeProfile(const char* fileName, char* pathOut, int32_t pathOutSize);
int32_t VANTOR_API VantorGetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path);
int32_t VANTOR_API VantorGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, uint32_t size, const char* path);
/* The key is keyBase followed by the number ("%s%02d"). */
int32_t VANTOR_API VantorGetPrivateProfileIntCf(const char* section, const char* keyBase, int32_t number, int32_t defaultValue, const char* path);
int32_t VANTOR_API VantorGetPrivateProfileStringCf(const char* section, const char* keyBase, int32_t number, const char* defaultValue, char* out, uint32_t size, const char* path);
/* Null or empty section, key or path: 0. A read-only file is made writable. */
int32_t VANTOR_API VantorWritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);
int32_t VANTOR_API VantorWritePrivateProfileInt(const char* section, const char* key, int32_t value, const char* path);
/* Blocks of bytes in the system's own form for them. */
int32_t VANTOR_API VantorGetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t dataSize, const char* path);
int32_t VANTOR_API VantorWritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t dataSize, const char* path);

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

/* ------------------------------------------------------------------------
 * Address records, service addresses, service lookup and byte order
 * ------------------------------------------------------------------------ */

/* The family of the first slot of a Zebaddr or a Pyxaddr; 0 for null. */
uint16_t VANTOR_API VantorGetAddrID(const void* record);
/* A refused family or an over-long local name leaves the destination all zero. */
VantorResult VANTOR_API VantorZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination);
VantorResult VANTOR_API VantorPyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination);
/* Source and destination may be one record; a refused request leaves the copy. */
VantorResult VANTOR_API VantorMakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source, Zebaddr* destination);
uint16_t VANTOR_API VantorChgWordH2N(uint16_t value);
uint16_t VANTOR_API VantorChgWordN2H(uint16_t value);
uint32_t VANTOR_API VantorChgDWordH2N(uint32_t value);
uint32_t VANTOR_API VantorChgDWordN2H(uint32_t value);
/* The host must have started Windows Sockets. A null record or service name
 * gives VANTOR_ERROR_PARAM; names longer than their fields are cut to fit. */
VantorResult VANTOR_API VantorGetNetServiceInfo(const char* serviceName, const char* protocolName, NetServiceInfo* info);

/* @functions-addressing */

#endif /* _WIN32 */

#if defined(__cplusplus)
}
#endif

#endif /* VANTOR_H */
